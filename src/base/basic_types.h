// The scalar types every subsystem shares: string numbers, node references, symbol references
// and the three fixed-point scales. Each subsystem's own records live in its own header; this
// one only names the integers so that headers can refer to each other's values without cycles.
#pragma once
#include <cstdint>

namespace zv {

using StrNum = int32_t;   // string number: 0..255 single characters, then pool and run strings
using NodeRef = int32_t;  // word index into WordMemory, 0..262143; 0 is NULL_REF
using SymRef = int32_t;   // symbol number 1..4269; 0 is no symbol
using CmdCode = int32_t;  // command code 1..85; +86 marks an outer symbol
using ModCode = int32_t;  // modifier of a command

using Fix16 = int32_t;    // fixed point with 16 fraction bits
using Frac28 = int32_t;   // fixed point with 28 fraction bits
using Angle20 = int32_t;  // angle in units of 2^-20 degree

constexpr Fix16 FIX_ONE = 65536;          // 1.0 as Fix16
constexpr Fix16 FIX_HALF = 32768;         // 0.5 as Fix16 (a half unit, the middle of a pixel)
constexpr Frac28 FRAC_ONE = 268435456;    // 1.0 as Frac28 (2^28)
constexpr Angle20 ANGLE_ONE_DEGREE = 1 << 20;
constexpr int32_t FIX_INFINITY = 2147483647;  // saturated result, 2^31 - 1

constexpr NodeRef NULL_REF = 0;

}  // namespace zv
