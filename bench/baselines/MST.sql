-- Employee status file, tenant by tenant: the tool's status-period query as it stands (the
-- tenant number in place of its bound value), each of its rows formed into a record around
-- it. Statuses 8 to 15 are written as the tool maps them; the start time hh:mi as hhmi.
-- for each tenant
SELECT printf('%-5s%-5s%-13.13s%-1s%-23.23s%-33.33s%-33.33s%-1.1s%-50.50s%-8.8s%-30.30s%-4s%-3.3sx',
              {licence}, {tenant}, badge,
              CASE CAST(printf('%.2s', status) AS INTEGER)
                WHEN 8 THEN '4' WHEN 9 THEN '7' WHEN 10 THEN '3' WHEN 11 THEN '4'
                WHEN 12 THEN '4' WHEN 13 THEN '6' WHEN 14 THEN '7' WHEN 15 THEN '7'
                ELSE rtrim(printf('%.2s', status), char(32, 9)) END,
              period, fcd_text, description, fcd_short, cost_centre, start_day, department,
              substr(start_time, 1, 2) || substr(start_time, 4, 2), fcd_number) || char(13)
FROM (SELECT DISTINCT COALESCE(AswNum, {tenant} || '_' || PnrNum) AS badge, BvfGen AS status,
             strftime('%d.%m.%Y', BvfVon) || ' - ' || strftime('%d.%m.%Y', BvfBis) AS period,
             FcdTxt AS fcd_text, ' ' AS description, FcdKrt AS fcd_short, BvfKst AS cost_centre,
             strftime('%Y%m%d', BvfVon) AS start_day, ZuoAbt AS department,
             strftime('%H:%M', BvfUh1) AS start_time, FcdNum AS fcd_number
      FROM "{schema}.qvs382bvf", "{schema}.qvs131fcd", "{schema}.qvs311zuo", "{schema}.qvs300pnr"
      LEFT JOIN "QVSYSTEM.qvs301asw" ON PnrNum = AswPnr
        AND datetime(AswGvo) <= datetime('now','localtime')
        AND (AswGbi IS NULL OR datetime(AswGbi) >= datetime('now','localtime','-1 day'))
      WHERE BvfPnr = PnrNum AND BvfFc1 = FcdNum
        AND datetime(BvfBis) >= datetime(datetime('now','localtime'), (1 - CAST(strftime('%d', datetime('now','localtime')) AS INTEGER)) || ' days', '-15 months', (min(CAST(strftime('%d', datetime('now','localtime')) AS INTEGER), CAST(strftime('%d', datetime('now','localtime'), 'start of month', '-14 months', '-1 day') AS INTEGER)) - CAST(strftime('%d', datetime('now','localtime')) AS INTEGER)) || ' days')
        AND BvfGen < 16 AND FcdKrt IS NOT NULL AND rtrim(FcdKrt) > ' ' AND PnrNum = ZuoPnr
        AND datetime(ZuoGvo) <= datetime(BvfVon) AND (ZuoGbi IS NULL OR datetime(ZuoGbi) >= datetime(BvfVon))
      ORDER BY 1 COLLATE NOCASE, 8);
