-- Holiday file, tenant by tenant: the tool's holiday query as it stands, and for each of its
-- rows the holiday's name in the terminal's language, the tool's dictionary lookup as a
-- correlated subquery. A name found (trailing blanks and tabs removed, not empty) replaces
-- the day type's text; both are cut to the 20 characters of the field.
-- for each tenant
SELECT printf('%-255.255s%-5s%-5s%-4.4s%-8.8s%-20.20s%-1.1s%-3.3sx', ZLSTRM, {licence}, {tenant},
              Jahr, Datum,
              coalesce((SELECT nullif(rtrim(printf('%.30s', DI2TXT), char(32, 9)), '')
                        FROM "{schema}.QVS122DI2"
                        WHERE rtrim(DI2KEY) = rtrim(rtrim(printf('%.3s', KA2TTP), char(32, 9)) || '#') COLLATE NOCASE
                          AND rtrim(DI2FNA) = rtrim('TT2TXT') COLLATE NOCASE
                          AND DI2SPR = coalesce(TRMSPR, 0)
                        LIMIT 1), TT2TXT),
              TT2KRT, KA2NUM) || char(13)
FROM (SELECT DISTINCT ZLSTRM, strftime('%Y', KA2DTM) AS Jahr, strftime('%Y%m%d', KA2DTM) AS Datum,
             TT2TXT, TT2KRT, KA2NUM, KA2TTP, TRMSPR
      FROM "{schema}.QVS133KA2", "QVSYSTEM.QVS401zls", "QVSYSTEM.QVS402zko", "{schema}.QVS132TT2",
           "QVSYSTEM.QVS1140TRM"
      WHERE zlszko = zkonum AND strftime('%Y', KA2DTM) >= strftime('%Y', 'now', 'localtime', '-1 year')
        AND KA2TTP = TT2NUM AND TT2FTG = 1 AND rtrim(TRMNAM) = rtrim(ZLSTRM) COLLATE NOCASE
      ORDER BY ZLSTRM COLLATE NOCASE, Datum, KA2NUM);
