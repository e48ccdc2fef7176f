#include "run/queries.h"

#include <string>
#include <vector>

#include "balance/sald_queries.h"
#include "db/block_lookup.h"
#include "db/tenant_directory.h"
#include "files/bkl.h"
#include "files/fcd.h"
#include "files/ftg.h"
#include "files/idn.h"
#include "files/kst.h"
#include "files/mdt.h"
#include "files/mnd.h"
#include "files/mst.h"
#include "selective/selective_run.h"
#include "terminal/mgsst20p.h"
#include "terminal/mgsst35p.h"
#include "terminal/mgsst41p.h"

namespace zeklor {

namespace {

struct Cursors {
    std::string_view name;
    const CursorDecl& decl;
};
struct Lookups {
    std::string_view name;
    const LookupDecl& decl;
};
struct Blocks {
    std::string_view name;
    const BlockQuery& query;
};
struct Reads {
    std::string_view name;
    const KeyedRead& read;
};

#define ZEKLOR_NAMED(decl) \
    { #decl, decl }

const Cursors kCursors[] = {
    ZEKLOR_NAMED(kTenantCursor), ZEKLOR_NAMED(k112Mnd),        ZEKLOR_NAMED(kKst),
    ZEKLOR_NAMED(kFtg),          ZEKLOR_NAMED(kIds),           ZEKLOR_NAMED(kIdsSel),
    ZEKLOR_NAMED(kAswBkl),       ZEKLOR_NAMED(kAswBklSel),     ZEKLOR_NAMED(kMst),
    ZEKLOR_NAMED(kMdt),          ZEKLOR_NAMED(kFcd),           ZEKLOR_NAMED(kS20P),
    ZEKLOR_NAMED(kS20P_Sel),     ZEKLOR_NAMED(kS20PTagesPlan), ZEKLOR_NAMED(kS20PUhrZeit),
    ZEKLOR_NAMED(kS35P),         ZEKLOR_NAMED(kS35P_Sel),      ZEKLOR_NAMED(kS41P),
    ZEKLOR_NAMED(kS41P_Sel),     ZEKLOR_NAMED(kQvsAswDnl),     ZEKLOR_NAMED(kZKOzurBKL),
    ZEKLOR_NAMED(kSaldCursor),   ZEKLOR_NAMED(kS20PWoche),     ZEKLOR_NAMED(kS20PWoche_Sel),
};

const Blocks kBlocks[] = {
    ZEKLOR_NAMED(kIdsSelBlock),
    ZEKLOR_NAMED(kAswBklSelBlock),
};

const Lookups kLookups[] = {
    ZEKLOR_NAMED(kSchemaLookup),
    ZEKLOR_NAMED(kBaseVersionLookup),
    ZEKLOR_NAMED(kFtgTextLookup),
};

const Reads kReads[] = {
    ZEKLOR_NAMED(kBsvMapRead), ZEKLOR_NAMED(kKstRead), ZEKLOR_NAMED(kKstKalRead),
    ZEKLOR_NAMED(kUrvRead),    ZEKLOR_NAMED(kUtgRead), ZEKLOR_NAMED(kSfzRead),
    ZEKLOR_NAMED(kSfvRead),    ZEKLOR_NAMED(kTgbRead), ZEKLOR_NAMED(kTagRead),
};

#undef ZEKLOR_NAMED

// Built in place once: the names of the reads' lookups and blocks stay where the queries
// point at them.
struct Registry {
    Registry() {
        names.reserve(2 * std::size(kReads));
        for (const Reads& read : kReads) {
            names.push_back(std::string(read.name) + " lookup");
            names.push_back(std::string(read.name) + " block");
        }
        for (const Cursors& c : kCursors)
            queries.push_back({c.name, c.decl.query, c.decl.parameters, c.decl.reference});
        for (const Lookups& l : kLookups)
            queries.push_back({l.name, l.decl.query, l.decl.parameters});
        for (const Blocks& b : kBlocks)
            queries.push_back({b.name, b.query.decl().query, b.query.decl().parameters});
        for (std::size_t i = 0; i < std::size(kReads); ++i) {
            const KeyedRead& read = kReads[i].read;
            queries.push_back({names[2 * i], read.lookup().query, read.lookup().parameters});
            const CursorDecl& block = read.block().decl();
            queries.push_back({names[2 * i + 1], block.query, block.parameters});
        }
    }
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    std::vector<std::string> names;
    std::vector<DeclaredQuery> queries;
};

}  // namespace

std::span<const DeclaredQuery> every_query() {
    static const Registry registry;
    return registry.queries;
}

}  // namespace zeklor
