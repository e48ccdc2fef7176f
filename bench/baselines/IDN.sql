-- Badge master file, tenant by tenant: the tool's badge query as it stands and, for each of
-- its rows, the tool's two lookups as correlated subqueries: the holder's current BsvMap
-- ("0" without one), and cost centre and calendar from the personnel master, which the
-- demo's base version 05.90 asks for. A calendar longer than 3 characters (trailing blanks
-- and tabs aside) is left blank, as the tool leaves it. The lookups are keyed by the
-- personnel number as the tool holds it, its first 8 characters.
-- for each tenant
SELECT printf('%-50.50s%-8.8s%-8.8s%-8.8s%-8.8s%-50.50s%-5.5s%-5.5s%-32.32s%-5.5s%-5.5s%-5.5s'
              || '%-5.5s%-2.2s%-50.50s%-2.2s%-10.10s%-5s%-5.5s%-14.14s%-50.50s%-1s%sx',
              aswnum, awvsto, gvo, gbi, aswpnr, pnrnam, pnrspr, aswbkl, aswpin, awvcod, aswgrp,
              aswliz, aswmnd, aswatp, aswaan, pnrmta, pnrsal, '', aswsta,
              strftime('%Y%m%d%H%M%S', changed), aswerf,
              coalesce((SELECT printf('%.1s', COALESCE(BsvMap, 0))
                        FROM "{schema}.Qvs310Bsv"
                        WHERE rtrim(BsvPnr) = rtrim(printf('%.8s', aswpnr))
                          AND datetime(BsvGvo) <= datetime('now','localtime')
                          AND (datetime(BsvGbi) >= datetime('now','localtime','-1 day') OR BsvGbi IS NULL)
                        ORDER BY datetime(BsvGvo) DESC, COALESCE(BsvMap, 0) DESC LIMIT 1), '0'),
              coalesce((SELECT printf('%-30.29s%-3s', PstZuoKst,
                                      CASE WHEN length(rtrim(PstBsvKal, char(32, 9))) <= 3
                                            AND length(CAST(PstBsvKal AS BLOB)) <= 32
                                           THEN rtrim(PstBsvKal, char(32, 9)) ELSE '' END)
                        FROM "{schema}.PERSONALSTAMM"
                        WHERE rtrim(PstPnrNum) = rtrim(printf('%.8s', aswpnr)) LIMIT 1),
                       printf('%33s', ''))) || char(13)
FROM (SELECT DISTINCT aswnum, awvsto, strftime('%Y%m%d', aswgvo) AS gvo,
             strftime('%Y%m%d', aswgbi) AS gbi, aswpnr, pnrnam, pnrspr, aswbkl, aswpin, awvcod,
             aswgrp, aswliz, aswmnd, aswatp, aswaan, pnrmta, pnrsal, aswsta,
             datetime(aswdat) AS changed, aswerf
      FROM "qvsystem.qvs301asw", "qvsystem.qvs113awv", "{schema}.qvs300pnr"
      WHERE aswnum = awvnum AND aswpnr = pnrnum AND rtrim(aswmnd) = rtrim({tenant})
        AND datetime(aswgvo) <= datetime('now','localtime')
        AND (aswgbi IS NULL OR datetime(aswgbi) >= datetime('now','localtime','-1 day')));
