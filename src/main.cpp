/*
 * Prepares the process, makes a single run from the command line and the environment, and returns
 * the run's code as the exit status.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/stop.h"
#include "platform/system.h"
#include "run/dispatch.h"
#include "run/run_control.h"
#include "state/context.h"
#include "state/deployment.h"
#include "util/character_locale.h"

int main(int argc, char** argv) {
    zeklor::install_stop_handlers();
    // Before any connect: a SQL Server driver may take its client code page from it.
    const bool locale_adopted = zeklor::adopt_character_type_locale();
    zeklor::use_binary_standard_streams();
    zeklor::Context ctx;
    ctx.deployment = zeklor::deployment_from_environment();
    // Must follow the assignment of the whole deployment, which would overwrite it.
    if (!locale_adopted) ctx.deployment.missing_locale = zeklor::environment_character_locale();
    // Skips the program name; an argc of 0 gives an empty list.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int code = zeklor::run(ctx, args, zeklor::default_dispatch());
    zeklor::stop_handled();
    return code;
}
