-- Function-code file, tenant by tenant: the tool's function-code query, each record formed
-- in its select list. A missing FcdFcd (NULL, empty or blank) is written -9.
-- for each tenant
SELECT printf('%-5s%-5s%-3.3s%-2.2s%-50.50s%-5.5s%-5sx', {licence}, {tenant}, FcdNum, FcdKrt,
              FcdTxt, FcdTyp,
              coalesce(nullif(rtrim(printf('%.5s', FcdFcd), char(32, 9)), ''), '-9')) || char(13)
FROM "{schema}.QVs131Fcd"
WHERE FcdMap = 1
ORDER BY FcdNum;
