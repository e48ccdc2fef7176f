#include "frame/record_fields.h"

#include <string>
#include <vector>

namespace zeklor {

void write_fields(InterfaceFile& out, const RecordLayout& layout,
                  std::span<const RecordField> fields, const RowRecord& row,
                  const TenantRow* tenant, std::initializer_list<std::string_view> values) {
    std::vector<std::string_view> record;
    record.reserve(fields.size());
    const std::string_view* next = values.begin();
    for (const RecordField& field : fields) {
        std::string_view value;
        switch (field.from) {
            case RecordField::From::Blank:
                break;
            case RecordField::From::Column:
                value = row.view(field.column);
                break;
            case RecordField::From::Licence:
                if (tenant != nullptr) value = tenant->licence;
                break;
            case RecordField::From::Tenant:
                if (tenant != nullptr) value = tenant->tenant;
                break;
            case RecordField::From::Given:
                if (next != values.end()) value = *next++;
                break;
        }
        record.push_back(value);
    }
    std::string line;
    format_record(layout, record, line);
    out.write_line(line);
}

}  // namespace zeklor
