-- The function code file: the tool's query, per tenant.
-- for each tenant
SELECT FcdNum, FcdKrt, FcdTxt, FcdTyp, FcdFcd FROM {schema}.QVs131Fcd WHERE FcdMap = 1 ORDER BY FcdNum
