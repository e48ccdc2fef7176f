-- Cost-centre file, tenant by tenant: the tool's cost-centre query, each record formed in
-- its select list.
-- for each tenant
SELECT printf('%-30.30s%-5s%-5s%-7.7s%-7s%-30.30s%-50.50sx', KstNum, {tenant}, {licence}, KstApz,
              '', KstTxt, KstErf) || char(13)
FROM "{schema}.O1003KstStelle"
WHERE ((KstSta <> 4 AND KstSta <> 8) OR KstSta IS NULL)
ORDER BY KstNum COLLATE NOCASE;
