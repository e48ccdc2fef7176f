-- Time-plan file: the tool's query as it stands, each of its rows formed into a record
-- around it.
SELECT printf('%-255.255s%-3.3s%-3.3s%-2.2s%-5.5s%-1.1s%-4.4s%-4.4sx', Terminalname, Firma,
              Zeitplan, Wochennummer, Zeitzone, Tagnr, Uhrzeit_Von, Uhrzeit_Bis) || char(13)
FROM (SELECT DISTINCT ZLSTRM AS Terminalname, '001' AS Firma, ZBRZBK AS Zeitplan,
             CASE WHEN (ZLSLES) BETWEEN -9 AND 99 THEN printf('%02d', (ZLSLES)) WHEN (ZLSLES) IS NOT NULL THEN '**' END AS Wochennummer,
             ZBRZZZ AS Zeitzone, BAKWTG AS Tagnr,
             (CASE WHEN (ZUZVON / 60) BETWEEN -9 AND 99 THEN printf('%02d', (ZUZVON / 60)) WHEN (ZUZVON / 60) IS NOT NULL THEN '**' END)
             || (CASE WHEN (ZUZVON - ZUZVON / 60 * 60) BETWEEN -9 AND 99 THEN printf('%02d', (ZUZVON - ZUZVON / 60 * 60)) WHEN (ZUZVON - ZUZVON / 60 * 60) IS NOT NULL THEN '**' END) AS Uhrzeit_Von,
             (CASE WHEN (ZUZBIS / 60) BETWEEN -9 AND 99 THEN printf('%02d', (ZUZBIS / 60)) WHEN (ZUZBIS / 60) IS NOT NULL THEN '**' END)
             || (CASE WHEN (ZUZBIS - ZUZBIS / 60 * 60) BETWEEN -9 AND 99 THEN printf('%02d', (ZUZBIS - ZUZBIS / 60 * 60)) WHEN (ZUZBIS - ZUZBIS / 60 * 60) IS NOT NULL THEN '**' END) AS Uhrzeit_Bis
      FROM "QVSYSTEM.QVS401ZLS", "QVSYSTEM.QVS402ZKO", "QVSYSTEM.QVS404ZBR", "QVSYSTEM.QVS402ZUZ",
           "QVSYSTEM.QVS133KAL", "QVSYSTEM.QVS133BAK"
      WHERE ZLSZKO = ZKONUM AND ZLSZKO = ZBRZKO AND ZBRZZZ = ZUZNUM AND ZKOKAL = KALNUM
        AND ZBRTTP = KALTTP
        AND date(KALDTM) >= date('now','localtime') AND date(KALDTM) <= date('now','localtime','+6 days')
        AND BAKDTM >= date('now','localtime') AND BAKDTM < date('now','localtime','+7 days')
        AND datetime(KALDTM) = datetime(BAKDTM)
        AND ((ZLSSTA <> 4 AND ZLSSTA <> 8) OR ZLSSTA IS NULL)
        AND ((ZKOSTA <> 4 AND ZKOSTA <> 8) OR ZKOSTA IS NULL)
        AND ((ZBRSTA <> 4 AND ZBRSTA <> 8) OR ZBRSTA IS NULL)
        AND ((ZUZSTA <> 4 AND ZUZSTA <> 8) OR ZUZSTA IS NULL)
      ORDER BY Terminalname COLLATE NOCASE, Firma, Zeitplan COLLATE NOCASE, Wochennummer, Tagnr,
               Uhrzeit_Von);
