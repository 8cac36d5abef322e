"$ZVREAD" list metric_statement_errors.zfm
