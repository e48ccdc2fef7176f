// The file types of the tool, in the order the type text is tested against them. Everything
// that lists the types takes them from this one table: the dispatch, the usage text, the
// layouts that zeklor-check reads files by, and the scripts (through "zeklor-check --list").
#pragma once

#include <span>
#include <string_view>

#include "frame/update_file.h"
#include "output/interface_file.h"
#include "state/context.h"

namespace zeklor {

struct FileType {
    std::string_view code;  // three characters, compared with the start of the type text
    ExportResult (*exporter)(Context&);  // the full run of the type
    const RecordLayout* layout;          // of the full file and of its update file alike
    std::string_view usage;              // the type's line of the usage text, after its indentation
    std::string_view file_name;          // the name its file usually has, as in the usage example
    const UpdateFile* update;            // the update file of a selective run, or nullptr
};

std::span<const FileType> file_types();

// The type of the code `code` ("MND", "IDN", ...; exactly, upper case), or nullptr.
const FileType* file_type(std::string_view code);

// The type whose update file is named `file_name` ("idstamm_upd.imp"), or nullptr.
const FileType* file_type_of_update_file(std::string_view file_name);

// The record layout of the file type `code`, or nullptr when unknown.
const RecordLayout* interface_layout(std::string_view code);

}  // namespace zeklor
