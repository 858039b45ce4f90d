// The "File.." group's registrar: its families in the group's fixed order. A null family is
// one that is not built yet.
#include "builtins/groups.h"
#include "builtins/json_value.h"

namespace {

using Family = void (*)();

const Family kBinaryFileFamily = nullptr;   // file_bin_open .. file_bin_write_byte
const Family kTextFileFamily = nullptr;     // file_text_open_from_string .. file_text_writeln
const Family kLegacyFileFamily = nullptr;   // file_open_read .. file_writeln
const Family kFileSystemFamily = nullptr;   // file_exists .. file_attributes
const Family kFileNameFamily = nullptr;     // filename_name .. filename_change_ext
const Family kProgramFamily = nullptr;      // execute_program, execute_shell
const Family kParameterFamily = nullptr;    // parameter_count, parameter_string, environment_get_variable
const Family kIniFamily = nullptr;          // ini_open_from_string .. ini_section_delete
const Family kHttpFamily = nullptr;         // http_post_string, http_get, http_get_file, http_request
const Family kZipFamily = nullptr;          // zip_unzip
const Family kCsvFamily = nullptr;          // load_csv

void Run(Family family)
{
    if (family)
        family();
}

}  // namespace

void Function_File_Init()
{
    Run(kBinaryFileFamily);
    Run(kTextFileFamily);
    Run(kLegacyFileFamily);
    Run(kFileSystemFamily);
    Run(kFileNameFamily);
    Run(kProgramFamily);
    Run(kParameterFamily);
    Run(kIniFamily);
    Run(kHttpFamily);
    Run(FileFns_RegisterJSON);
    Run(kZipFamily);
    Run(kCsvFamily);
}
