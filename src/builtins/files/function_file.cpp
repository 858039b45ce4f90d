// The "File.." group's registrar: its families in the group's fixed order. A null family is
// one that is not built yet. Also the group's shut-down.
#include "builtins/files/file_families.h"
#include "builtins/groups.h"
#include "builtins/files/json_value.h"
#include "builtins/registration.h"
#include "platform/system/async_request.h"

namespace {

using Family = void (*)();

const Family kFamilies[] = {
    FileFns_RegisterBinary,      // file_bin_open .. file_bin_write_byte
    FileFns_RegisterText,        // file_text_open_from_string .. file_text_writeln
    FileFns_RegisterLegacy,      // file_open_read .. file_writeln
    FileFns_RegisterFileSystem,  // file_exists .. file_attributes
    FileFns_RegisterFileNames,   // filename_name .. filename_change_ext
    FileFns_RegisterPrograms,    // execute_program, execute_shell
    FileFns_RegisterParameters,  // parameter_count, parameter_string, environment_get_variable
    FileFns_RegisterIni,         // ini_open_from_string .. ini_section_delete
    FileFns_RegisterHttp,        // http_post_string, http_get, http_get_file, http_request
    FileFns_RegisterJSON,        // json_encode, json_decode
    FileFns_RegisterZip,         // zip_unzip
    FileFns_RegisterCsv,         // load_csv
};

}  // namespace

void Function_File_Init()
{
    for (Family family : kFamilies)
        if (family)
            family();
}

// Files still open are written back (binary, text and the legacy file alike); the open INI
// file is dropped unwritten, as only ini_close writes it; pending asynchronous requests are
// freed without their callbacks.
void Function_File_Shutdown()
{
    FileFns_CloseHandles();
    FileFns_CloseLegacy();
    FileFns_DiscardIni();
    AsyncRequest_FreeAll();
}
