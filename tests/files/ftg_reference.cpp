/*
 * Supplies the holiday query in a SQL Server and a SQLite wording, sharing columns and variant
 * with kFtg so that results can be compared column by column.
 */
#include "files/ftg_reference.h"

#include "files/ftg.h"

namespace zeklor::test {

const CursorDecl& ftg_reference() {
    // Four-digit years order alike as text and as numbers: during 2024 the bound is '2023', so
    // 2022 drops out. SQLite's rtrim and NOCASE make terminal names match despite trailing blanks
    // or case.
    static const CursorDecl reference{
        {R"(SELECT DISTINCT ZLSTRM, CONVERT(char(4),KA2DTM,102) as Jahr, CONVERT(varchar(8), KA2DTM, 112) as Datum, TT2TXT, TT2KRT, KA2NUM, KA2TTP, TRMSPR FROM %s.QVS133KA2, QVSYSTEM.QVS401zls,      QVSYSTEM.QVS402zko, %s.QVS132TT2,      QVSYSTEM.QVS1140TRM WHERE zlszko = zkonum AND CONVERT(char(4),KA2DTM,102) >=   CONVERT(char(4),DATEADD(year,-1,Current_Timestamp),102) AND KA2TTP = TT2NUM AND TT2FTG = 1 AND TRMNAM = ZLSTRM ORDER BY ZLSTRM, DATUM, KA2NUM )",
         R"(SELECT DISTINCT ZLSTRM, strftime('%Y', KA2DTM) AS Jahr, strftime('%Y%m%d', KA2DTM) AS Datum, TT2TXT, TT2KRT, KA2NUM, KA2TTP, TRMSPR FROM "%s.QVS133KA2", "QVSYSTEM.QVS401zls", "QVSYSTEM.QVS402zko", "%s.QVS132TT2", "QVSYSTEM.QVS1140TRM" WHERE zlszko = zkonum AND strftime('%Y', KA2DTM) >= strftime('%Y', 'now', 'localtime', '-1 year') AND KA2TTP = TT2NUM AND TT2FTG = 1 AND rtrim(TRMNAM) = rtrim(ZLSTRM) COLLATE NOCASE ORDER BY ZLSTRM COLLATE NOCASE, Datum, KA2NUM )"},
        kFtg.columns,
        kFtg.variant,
        0};
    return reference;
}

}  // namespace zeklor::test
