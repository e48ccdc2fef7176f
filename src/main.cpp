#include <cstdlib>
#include <string>
#include <vector>

#include "platform/system.h"
#include "state/context.h"
#include "run/dispatch.h"
#include "run/run_control.h"
#include "state/deployment.h"

int main(int argc, char** argv) {
    zeklor::use_binary_standard_streams();
    zeklor::Context ctx;
    ctx.deployment = zeklor::deployment_from_environment();
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return zeklor::run(ctx, args, zeklor::default_dispatch());
}
