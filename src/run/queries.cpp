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

// A declaration and its name in the sources.
template <typename Decl>
struct Named {
    std::string_view name;
    const Decl& decl;
};

#define ZEKLOR_NAMED(decl) \
    { #decl, decl }

const Named<CursorDecl> kCursors[] = {
    ZEKLOR_NAMED(kTenantCursor), ZEKLOR_NAMED(k112Mnd),    ZEKLOR_NAMED(kKst),
    ZEKLOR_NAMED(kFtg),          ZEKLOR_NAMED(kIds),       ZEKLOR_NAMED(kIdsSel),
    ZEKLOR_NAMED(kAswBkl),       ZEKLOR_NAMED(kAswBklSel), ZEKLOR_NAMED(kMst),
    ZEKLOR_NAMED(kMdt),          ZEKLOR_NAMED(kFcd),

    ZEKLOR_NAMED(kS35P),         ZEKLOR_NAMED(kS35P_Sel),  ZEKLOR_NAMED(kS41P),
    ZEKLOR_NAMED(kS41P_Sel),     ZEKLOR_NAMED(kQvsAswDnl), ZEKLOR_NAMED(kZKOzurBKL),
    ZEKLOR_NAMED(kSaldCursor),   ZEKLOR_NAMED(kS20PWoche), ZEKLOR_NAMED(kS20PWoche_Sel),
};

const Named<BlockQuery> kBlocks[] = {
    ZEKLOR_NAMED(kIdsSelBlock),
    ZEKLOR_NAMED(kAswBklSelBlock),
};

const Named<LookupDecl> kLookups[] = {
    ZEKLOR_NAMED(kSchemaLookup),
    ZEKLOR_NAMED(kBaseVersionLookup),
    ZEKLOR_NAMED(kFtgTextLookup),
};

const Named<KeyedRead> kReads[] = {
    ZEKLOR_NAMED(kBsvMapRead), ZEKLOR_NAMED(kKstRead), ZEKLOR_NAMED(kKstKalRead),
    ZEKLOR_NAMED(kUrvRead),    ZEKLOR_NAMED(kUtgRead), ZEKLOR_NAMED(kSfzRead),
    ZEKLOR_NAMED(kSfvRead),    ZEKLOR_NAMED(kTgbRead), ZEKLOR_NAMED(kTagRead),
};

const Named<KeyedBlock> kKeyedBlocks[] = {
    ZEKLOR_NAMED(kBsvMapBlock),
    ZEKLOR_NAMED(kKstBlock),
    ZEKLOR_NAMED(kKstKalBlock),
};

const Named<KeyedCursor> kKeyedCursors[] = {
    ZEKLOR_NAMED(kSaldReads),
};

#undef ZEKLOR_NAMED

struct Registry {
    Registry() {
        for (const auto& c : kCursors) queries.push_back({c.name, c.decl.query, c.decl.parameters});
        for (const auto& l : kLookups)
            queries.push_back({l.name, l.decl.query, l.decl.parameters, QueryKind::Lookup});
        for (const auto& r : kReads) {
            const LookupDecl& lookup = r.decl.lookup();
            queries.push_back({r.name, lookup.query, lookup.parameters, QueryKind::Lookup});
        }
        for (const auto& b : kBlocks) {
            const CursorDecl& block = b.decl.decl();
            queries.push_back({b.name, block.query, block.parameters, QueryKind::Block});
        }
        for (const auto& b : kKeyedBlocks) {
            const CursorDecl& block = b.decl.decl();
            queries.push_back({b.name, block.query, block.parameters, QueryKind::KeyedBlock});
        }
        for (const auto& c : kKeyedCursors) {
            const CursorDecl& cursor = c.decl.decl();
            queries.push_back({c.name, cursor.query, cursor.parameters, QueryKind::KeyedCursor});
        }
    }
    std::vector<DeclaredQuery> queries;
};

}  // namespace

std::span<const DeclaredQuery> every_query() {
    static const Registry registry;
    return registry.queries;
}

}  // namespace zeklor
