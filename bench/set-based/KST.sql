-- The cost centre file: the tool's query, per tenant.
-- for each tenant
SELECT KstNum, KstTxt, KstErf, KstApz FROM {schema}.O1003KstStelle WHERE ((KstSta <> 4 AND KstSta <> 8) OR KstSta IS NULL) ORDER BY KstNum
