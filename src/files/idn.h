// Badge master file IDN: every badge valid now with the data of its holder, one record per
// badge, tenant by tenant; and the badge writer of a selective run, which writes the record
// of one badge to the badge update file.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "db/block_lookup.h"
#include "db/cursor.h"
#include "frame/export_frame.h"
#include "output/interface_file.h"
#include "state/context.h"

namespace zeklor {

// The fields of a badge record, in record order.
enum IdsField : std::size_t {
    kIdsBadge,       // aswnum
    kIdsSite,        // awvsto
    kIdsValidFrom,   // aswgvo as yyyymmdd
    kIdsValidUntil,  // aswgbi as yyyymmdd, blank when open-ended
    kIdsPersonnel,   // aswpnr
    kIdsName,        // pnrnam
    kIdsPnrSpr,
    kIdsClass,  // aswbkl
    kIdsPin,    // aswpin
    kIdsAwvCod,
    kIdsAswGrp,
    kIdsLicence,  // aswliz
    kIdsTenant,   // aswmnd
    kIdsAswAtp,
    kIdsAswAan,
    kIdsPnrMta,
    kIdsPnrSal,
    kIdsReserved,  // always blank
    kIdsStatus,    // aswsta
    kIdsChanged,   // aswdat as yyyymmddhhmiss, blank when NULL
    kIdsAswErf,
    kIdsBsvMap,      // one character, "0" when the holder has none
    kIdsCostCentre,  // PstZuoKst, by base version
    kIdsCalendar,    // PstBsvKal, by base version
    kIdsFieldCount
};

// One badge as the badge cursor and the lookups fill it.
struct IdsRecord {
    std::array<std::string, kIdsFieldCount> fields;
    std::string& operator[](IdsField field) { return fields[field]; }
    const std::string& operator[](IdsField field) const { return fields[field]; }
    void clear() {
        for (std::string& f : fields) f.clear();
    }
};

// 366 columns of fields, then "x" in column 367.
extern const RecordLayout kIdsLayout;

// The badge cursor of a tenant (its tenant number bound) and of one badge of it (tenant and
// badge number bound), both reading the employees of the tenant's schema.
extern const CursorDecl kIds;
extern const CursorDecl kIdsSel;
// The selective query for a block of a job's badges of one tenant.
extern const BlockQuery kIdsSelBlock;
// The holder's BsvMap, cost centre, cost centre and calendar (by the personnel number),
// each declared once with its lookup.
extern const KeyedRead kBsvMapRead;
extern const KeyedRead kKstRead;
extern const KeyedRead kKstKalRead;
// Each of them for a block of holders in one statement. Not one statement for the BsvMap
// and the personnel data: on both backends it took longer than the two.
extern const KeyedBlock kBsvMapBlock;
extern const KeyedBlock kKstBlock;
extern const KeyedBlock kKstKalBlock;

// The personnel lookup that fills cost centre and calendar.
enum class PersonnelLookup { None, Kst, KstKal };

// By base version: from 5.9 cost centre and calendar, from 5.4 the cost centre, below that
// nothing. The selective run reads the cost centre below 5.4 too.
PersonnelLookup full_run_lookup(double base_version);
PersonnelLookup selective_run_lookup(double base_version);

// A selective job's look-ahead: the badge records of `badges` of the tenant `of`, read
// for the block at once with their holders' lookups, kept in the job's reads
// (JobReads::badge_records) for Fill_IDSTAMM_Upd. A badge the block cannot answer exactly as
// its own reads would (more than one row, a value cut, a calendar too long, any failure of
// the block) is left to those reads. Nothing outside a job, nor for fewer than two badges.
void read_badge_block(Context& ctx, const TenantRow& of, std::span<const std::string> badges);

// Type IDN: 0 written, 1 file not opened, 2 query failed.
ExportResult Fill_IDSTAMM(Context& ctx);

// The record of one badge of `tenant` (its number, in its schema) into "<target
// directory>//idstamm_upd.imp", replaced by the first successful opening of the process and
// appended to afterwards. 0, 1, 2 as above.
ExportResult Fill_IDSTAMM_Upd(Context& ctx, const TenantRow& tenant, std::string_view badge);

}  // namespace zeklor
