-- The tenant file from one set-based query of the sqlite3 shell.
SELECT DISTINCT printf('%-5s%-5s%-50.50s%-5s%-14s%-50.50sx', coalesce(MNDLIZ, ''),
    coalesce(MNDNUM, ''), coalesce(MNDNA1, ''), coalesce(MNDSTA, ''),
    coalesce(strftime('%Y%m%d%H%M%S', MNDDAT), ''), coalesce(MNDERF, '')) || char(13)
FROM "QVSYSTEM.QVS112MND";
