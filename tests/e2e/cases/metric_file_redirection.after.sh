"$ZVREAD" list metric_file_redirection.zfm
