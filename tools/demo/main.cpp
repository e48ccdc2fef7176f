// zeklor-demo-db: writes a demo suite database as one SQLite file.
//
//   zeklor-demo-db --out PATH [--tenants N] [--badges-per-tenant N] [--seed N]
//
// Exit status 0 on success, 2 for bad options or a failure while writing.
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "demo.h"

namespace {

using zeklor::demo::Database;
using zeklor::demo::DemoContext;
using zeklor::demo::Generator;
using zeklor::demo::Options;

// The generators, in the order they run: later ones may use what earlier ones put into the
// context (the tenant list above all). A new group of tables adds its line here.
constexpr std::array kGenerators{
    Generator{"tenants", &zeklor::demo::generate_tenants},
    Generator{"product versions", &zeklor::demo::generate_product_versions},
    Generator{"badges", &zeklor::demo::generate_badges},
    Generator{"balances", &zeklor::demo::generate_balances},
    Generator{"terminals", &zeklor::demo::generate_terminals},
    Generator{"classes", &zeklor::demo::generate_classes},
    Generator{"master data", &zeklor::demo::generate_master_data},
    Generator{"download jobs", &zeklor::demo::generate_jobs},
};

// Both limits also stand as plain text in kUsage and have to be changed there too.
constexpr int kTenantsMax = 9999;
constexpr std::int64_t kBadgesPerTenantMax = 10'000'000;

constexpr const char* kUsage =
    "usage: zeklor-demo-db --out PATH [--tenants N] [--badges-per-tenant N] [--seed N]\n"
    "  --out PATH               database file to write (an existing file is replaced)\n"
    "  --tenants N              regular tenants, 1..9999 (default 4)\n"
    "  --badges-per-tenant N    badges of each regular tenant, 0..10000000 (default 50)\n"
    "  --seed N                 seed of the pseudo-random data (default 1)\n";

// Marks errors in the command line, for which main prints the usage text; other failures get their
// message alone.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// T is deduced from low and high together, so callers whose limits differ in type name it
// explicitly.
template <typename T>
T parse_number(std::string_view option, std::string_view text, T low, T high) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit, so "12x" parses as 12 and is
    // caught only by comparing end with the end of the text. Overflow arrives as an error code.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
        throw UsageError(std::string(option) + " needs a whole number from " + std::to_string(low) +
                         " to " + std::to_string(high) + ", not '" + std::string(text) + "'");
    }
    return value;
}

// Options or nullopt for --help.
std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    bool have_out = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Arguments are handled from left to right: a bad option before --help is still reported
        // as an error, and one after it is not looked at.
        if (arg == "--help" || arg == "-h") {
            return std::nullopt;
        }
        std::string_view name = arg;
        std::optional<std::string_view> value;
        // Splits at the first '=', so "--out=a=b.db" names the file "a=b.db".
        if (std::size_t equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        if (name != "--out" && name != "--tenants" && name != "--badges-per-tenant" &&
            name != "--seed") {
            throw UsageError("unknown option '" + std::string(arg) + "'");
        }
        if (!value) {
            if (i + 1 >= argc) {
                throw UsageError(std::string(name) + " needs a value");
            }
            // Takes the next argument whatever it looks like, even one starting with "--", and
            // moves i past it. When an option is repeated, the last value counts.
            value = argv[++i];
        }
        if (name == "--out") {
            if (value->empty()) {
                throw UsageError("--out needs a file name");
            }
            options.out = std::string(*value);
            have_out = true;
        } else if (name == "--tenants") {
            options.tenants = parse_number(name, *value, 1, kTenantsMax);
        } else if (name == "--badges-per-tenant") {
            options.badges_per_tenant =
                parse_number<std::int64_t>(name, *value, 0, kBadgesPerTenantMax);
        } else {
            options.seed = parse_number<std::uint64_t>(name, *value, 0,
                                                       std::numeric_limits<std::uint64_t>::max());
        }
    }
    if (!have_out) {
        throw UsageError("--out PATH is required");
    }
    return options;
}

// Writes the whole database into `path` (which must not exist).
void write_database(const std::string& path, DemoContext& context) {
    // Local to this function, so it is destroyed before run() renames the file or, after an
    // exception, removes it.
    Database db(path);
    // Without a journal or syncs SQLite writes faster, but a crash can leave the file corrupt.
    // That is acceptable here because the file is a partial one that a later run replaces. Set
    // before BEGIN, as SQLite does not change synchronous inside a transaction.
    db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
    // One transaction spans all generators, which spares a commit for each insert.
    db.exec("BEGIN");
    for (const Generator& generator : kGenerators) {
        try {
            generator.generate(db, context);
        } catch (const std::exception& error) {
            // Puts the generator's name in front, as in "badges: ...". The original exception type
            // is lost, and main needs only the text.
            throw std::runtime_error(std::string(generator.name) + ": " + error.what());
        }
    }
    db.exec("COMMIT");
    for (const auto& table : db.tables()) {
        std::printf("  %-32s %12lld rows\n", zeklor::demo::quote_identifier(table.name).c_str(),
                    static_cast<long long>(table.rows));
    }
}

int run(const Options& options) {
    namespace fs = std::filesystem;
    const auto started = std::chrono::steady_clock::now();
    const fs::path out = options.out;
    std::error_code error;
    // A target that does not exist yet gives false here; the error code is deliberately not looked
    // at.
    if (fs::is_directory(out, error)) {
        throw std::runtime_error(options.out + " is a directory");
    }
    // Written beside the target and moved over it at the end, so that a failed run leaves
    // an existing database as it was.
    fs::path partial = out;
    // Appends to the file name itself, so "demo.db" becomes "demo.db.partial" in the same
    // directory and the rename stays within one file system.
    partial += ".partial";
    // Clears what an interrupted run left behind, since write_database needs a path that does not
    // exist. A missing file is no error.
    fs::remove(partial, error);
    if (error) {
        throw std::runtime_error("cannot remove " + partial.string() + ": " + error.message());
    }

    // The date is read once, so a run that passes midnight still uses one date throughout. Licence
    // and tenants start empty and are filled by generate_tenants.
    DemoContext context{options, zeklor::demo::local_today(), {}, {}};
    std::printf("zeklor-demo-db: writing %s (%d tenants, %lld badges each, seed %llu)\n",
                options.out.c_str(), options.tenants,
                static_cast<long long>(options.badges_per_tenant),
                static_cast<unsigned long long>(options.seed));
    try {
        write_database(partial.string(), context);
        // The overload that throws, so a failed rename also reaches the cleanup below.
        fs::rename(partial, out);
    } catch (...) {
        // The overload with an error code does not throw for a failed removal, so the exception
        // passed on is the one that stopped the run.
        fs::remove(partial, error);
        throw;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::printf("zeklor-demo-db: done in %.2f s\n", took.count());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<Options> options;
    try {
        options = parse_options(argc, argv);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "zeklor-demo-db: %s\n%s", error.what(), kUsage);
        return 2;
    }
    // No options means that help was asked for: the usage text goes to stdout with status 0, while
    // after a usage error it goes to stderr.
    if (!options) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    try {
        return run(*options);
    } catch (const std::exception& error) {
        // Progress lines may still be buffered; flushing them first keeps them ahead of the error
        // message when both streams go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "zeklor-demo-db: %s\n", error.what());
        return 2;
    }
}
