/* Counts helper calls in one variable shared by every including source file. */
inline int inline_counter;
inline void inline_helper() { ++inline_counter; }
