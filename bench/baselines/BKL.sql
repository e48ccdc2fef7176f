-- Class file: the tool's class query as it stands, each of its rows formed into a record
-- around it. BKLSTM is read as an integer (NULL as 0) and written whole.
SELECT printf('%-50.50s%-5.5s%-5.5s%-5.5s%-1dx', badge, class, licence, tenant,
              coalesce(stm, 0)) || char(13)
FROM (SELECT DISTINCT rtrim(BKLASW) COLLATE NOCASE AS badge,
             rtrim(BKLBKL) COLLATE NOCASE AS class, rtrim(BKLLIZ) AS licence,
             rtrim(BKLMND) AS tenant, BKLSTM AS stm
      FROM "QVSYSTEM.QVS301BKL"
      WHERE datetime(BKLGVO) <= datetime('now','localtime','start of day')
        AND (datetime(BKLGBI) >= datetime('now','localtime','start of day') OR BKLGBI IS NULL)
      ORDER BY 1, 2);
