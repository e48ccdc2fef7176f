#include "run/file_types.h"

#include "balance/sald.h"
#include "balance/sald_record.h"
#include "files/bkl.h"
#include "files/fcd.h"
#include "files/ftg.h"
#include "files/idn.h"
#include "files/kst.h"
#include "files/mdt.h"
#include "files/mnd.h"
#include "files/mst.h"
#include "terminal/mgsst20p.h"
#include "terminal/mgsst35p.h"
#include "terminal/mgsst41p.h"

namespace zeklor {

namespace {

// File names: the name the usage text gives the file where it gives one, else the one of
// its update file or of its exporter; lower case, ".imp".
constexpr FileType kFileTypes[] = {
    {"20P", Fill_MGSST20P, &kMgsst20PLayout, "20p  f. Datei MGSST20P", "mgsst20p.imp",
     &kMgsst20PUpdate},
    {"35P", Fill_MGSST35P, &kMgsst35PLayout, "35p  f. Datei MGSST35P", "mgsst35p.imp",
     &kMgsst35PUpdate},
    {"41P", Fill_MGSST41P, &kMgsst41PLayout, "41p  f. Datei MGSST41P", "mgsst41p.imp",
     &kMgsst41PUpdate},
    {"MND", Fill_MNDSTAMM, &kMndLayout, "Mnd  f. Datei MNDSTAMM", "mndstamm.imp", nullptr},
    {"IDN", Fill_IDSTAMM, &kIdsLayout, "IDN  f. Datei IDStamm", "idstamm.imp", &kIdstammUpdate},
    {"SLD", Fill_Sald, &kSaldLayout, "SLD  f. Datei SALDO", "saldo.imp", nullptr},
    {"KST", Fill_Kst, &kKstLayout, "KST  f. Datei Kostenst", "kostenst.imp", nullptr},
    {"BKL", Fill_AswBkl, &kBklLayout, "BKL  f. Berechtigungsklassen", "aswbkl.imp", &kAswBklUpdate},
    {"FTG", Fill_Ftg, &kFtgLayout, "FTG  f. Feiertage", "ftg.imp", nullptr},
    {"MST", Fill_Mst, &kMstLayout, "MST  f. Mitarbeiterstatus", "mst.imp", nullptr},
    {"MDT", Fill_Mdt, &kMdtLayout, "MDT  f. Mitarbeiterdetail", "mdt.imp", nullptr},
    {"FCD", Fill_Fcd, &kFcdLayout, "FCD  f. Funktionscodes", "fcd.imp", nullptr},
};

}  // namespace

std::span<const FileType> file_types() {
    return kFileTypes;
}

const FileType* file_type(std::string_view code) {
    for (const FileType& type : kFileTypes) {
        if (type.code == code) return &type;
    }
    return nullptr;
}

const FileType* file_type_of_update_file(std::string_view file_name) {
    for (const FileType& type : kFileTypes) {
        if (type.update != nullptr && type.update->name == file_name) return &type;
    }
    return nullptr;
}

const RecordLayout* interface_layout(std::string_view code) {
    const FileType* type = file_type(code);
    return type != nullptr ? type->layout : nullptr;
}

}  // namespace zeklor
