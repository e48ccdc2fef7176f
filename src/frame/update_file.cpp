#include "frame/update_file.h"

namespace zeklor {

std::string update_file_path(std::string_view directory, std::string_view file_name) {
    std::string path(directory);
    path += "//";
    path += file_name;
    return path;
}

bool open_update_file(InterfaceFile& file, const std::string& path, bool& first_write) {
    bool opened = first_write ? file.open_new(path) : file.open_append(path);
    if (opened) first_write = false;
    return opened;
}

bool open_update_target(Context& ctx, std::string_view file_name, bool& first_write,
                        const FrameTexts& texts, std::string& path) {
    path = update_file_path(ctx.state.target_path, file_name);
    if (open_update_file(ctx.out, path, first_write)) return true;
    ctx.log.logf(texts.open_failed, path.c_str());
    return false;
}

int finish_update_target(Context& ctx, const std::string& path, const FrameTexts& texts,
                         BodyResult result) {
    if (result == BodyResult::OpenFailed) {
        ctx.out.close();
        return kQueryFailed;
    }
    if (!close_output(ctx, path)) {
        ctx.log.logf(texts.failed, path.c_str());
        return kNotOpened;
    }
    if (result == BodyResult::Failed) {
        ctx.log.logf(texts.failed, path.c_str());
        return kQueryFailed;
    }
    ctx.log.logf(texts.done, path.c_str());
    return kWritten;
}

}  // namespace zeklor
