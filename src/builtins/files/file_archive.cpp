// zip_unzip and load_csv: unpacking an archive into the save area, and a CSV file as a grid.
#include <cerrno>
#include <string>

#include "builtins/files/file_families.h"
#include "builtins/files/file_paths.h"
#include "core/text/csv.h"
#include "data/ds_grid.h"
#include "data/ds_tables.h"
#include "platform/files/save_area.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "world/run/run_commands.h"

namespace {

void F_ZipUnzip(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* archive = GetArgString(args, 0);
    const char* target = GetArgString(args, 1);
    std::string archivePath, targetPath;
    const bool archiveMapped = archive != nullptr && FilePath_ExistingOrSave(archive, archivePath);
    // A target outside the save area unpacks nothing.
    if (target == nullptr || !LoadSave_SavePath(targetPath, target)) {
        SetReal(*result, 0);
        return;
    }
    SetReal(*result, Command_ZipUnzip(archiveMapped ? archivePath.c_str() : nullptr, targetPath.c_str(), 0, 0, nullptr));
}

void F_LoadCsv(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    SetReal(*result, -1);
    if (ValueKind(args[0]) != VALUE_STRING) {
        ReportScriptError("load_csv - parameter should be a filename", false);
        return;
    }
    const char* name = GetArgString(args, 0);
    CsvTable table;
    if (name == nullptr)
        return;
    // A file that is there but could not be held, or whose grid could not be made, is no
    // missing file: its -1 would read as "no such file", and a game then starts a new save
    // over the player's. The run ends instead.
    if (!CSV_ReadFile(name, &table)) {
        if (errno == ENOMEM)
            Function_EndRefusal();
        return;
    }
    const int32_t id = DsGrid_Create(table.columns, table.rows);
    if (id < 0) {
        CsvTable_Free(&table);
        Function_EndRefusal();
        return;
    }
    int32_t count = 0;
    CDS_Grid** grids = DsGrid_GetTable(&count);
    if (id >= 0 && id < count && grids[id] != nullptr) {
        CDS_Grid* grid = grids[id];
        for (int row = 0; row < table.rows; ++row) {
            for (int column = 0; column < table.columns; ++column) {
                const char* cell = CsvTable_Cell(&table, column, row);
                if (cell == nullptr) continue;
                ScriptValue text{};
                SetValueString(&text, cell);
                grid->Set(column, row, text);
                ReleaseValue(text);
            }
        }
        SetReal(*result, id);
    }
    CsvTable_Free(&table);
}

}  // namespace

void FileFns_RegisterZip() { Function_Add("zip_unzip", F_ZipUnzip, 2, 0); }
void FileFns_RegisterCsv() { Function_Add("load_csv", F_LoadCsv, 1, 0); }
