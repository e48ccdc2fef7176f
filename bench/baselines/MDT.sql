-- Employee detail file, tenant by tenant: the tool's detail query as it stands, each of its
-- rows formed into a record around it, the status written as the tool maps it.
-- for each tenant
SELECT printf('%-5s%-5s%-13.13s%-10.10s%-33.33s%-33.33s%-1s%-1.1s%-3.3sx',
              {licence}, {tenant}, AswNum, Datum, FcdTxt, description,
              CASE CAST(printf('%.2s', BvfGen) AS INTEGER)
                WHEN 2 THEN '2' WHEN 5 THEN '2'
                WHEN 3 THEN '3' WHEN 7 THEN '3' WHEN 9 THEN '3' WHEN 10 THEN '3'
                ELSE '0' END,
              FcdKrt, FcdNum) || char(13)
FROM (SELECT DISTINCT strftime('%d.%m.%Y', BakDtm) AS Datum, AswNum, FcdTxt, ' ' AS description,
             BvfGen, FcdKrt, FcdNum
      FROM "{schema}.Qvs382Bvf", "QVSYSTEM.Qvs301Asw", "{schema}.Qvs131Fcd", "QVSYSTEM.Qvs133Bak"
      WHERE datetime(AswGvo) <= datetime('now','localtime')
        AND (datetime(AswGbi) >= datetime('now','localtime','-1 day') OR AswGbi IS NULL)
        AND AswPnr = BvfPnr AND BvfGen IN (2,3,5,7,9,10)
        AND datetime(BvfBis) >= datetime(datetime('now','localtime'), (1 - CAST(strftime('%d', datetime('now','localtime')) AS INTEGER)) || ' days', '-15 months', (min(CAST(strftime('%d', datetime('now','localtime')) AS INTEGER), CAST(strftime('%d', datetime('now','localtime'), 'start of month', '-14 months', '-1 day') AS INTEGER)) - CAST(strftime('%d', datetime('now','localtime')) AS INTEGER)) || ' days')
        AND BvfFc1 = FcdNum AND BakDtm >= date(BvfVon) AND BakDtm < date(BvfBis, '+1 day')
        AND datetime(BakDtm) >= datetime(BvfVon) AND datetime(BakDtm) <= datetime(BvfBis)
        AND FcdKrt IS NOT NULL AND rtrim(FcdKrt) > ' '
        AND EXISTS (SELECT ztgvon FROM "{schema}.Qvs329Ztg", "{schema}.Qvs140Azv"
                    WHERE ztgpnr = bvfpnr AND ztgvon >= date(bakdtm) AND ztgvon < date(bakdtm, '+1 day')
                      AND datetime(ztgvon) = datetime(bakdtm) AND ztgazt = azvnum
                      AND datetime(azvgvo) <= datetime(ztgvon)
                      AND (azvgbi IS NULL OR datetime(ztgvon) <= datetime(azvgbi)) AND azvsol > 0)
      ORDER BY AswNum COLLATE NOCASE, Datum);
