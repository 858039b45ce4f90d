// The families of the "File.." group and the group's shut-down. Function_File_Init runs the
// families in the group's fixed order; each is defined beside its built-ins.
#pragma once

// file_bin_open .. file_bin_write_byte; file_text_open_from_string .. file_text_writeln
// (file_handle_builtins.cpp). Registering them first closes files left open.
void FileFns_RegisterBinary();
void FileFns_RegisterText();
// file_open_read .. file_writeln (legacy_file.cpp).
void FileFns_RegisterLegacy();
// file_exists .. file_attributes (file_system.cpp).
void FileFns_RegisterFileSystem();
// filename_name .. filename_change_ext; execute_program, execute_shell; parameter_count,
// parameter_string, environment_get_variable (file_names.cpp).
void FileFns_RegisterFileNames();
void FileFns_RegisterPrograms();
void FileFns_RegisterParameters();
// ini_open_from_string .. ini_section_delete (ini_builtins.cpp).
void FileFns_RegisterIni();
// Frees the open INI file without writing it (ini_builtins.cpp).
void FileFns_DiscardIni();
// http_post_string, http_get, http_get_file, http_request (http_builtins.cpp).
void FileFns_RegisterHttp();
// zip_unzip; load_csv (file_archive.cpp).
void FileFns_RegisterZip();
void FileFns_RegisterCsv();

// Closes every open binary and text file, writing back what was written (file_handle_builtins.cpp).
void FileFns_CloseHandles();
// Closes the legacy file (legacy_file.cpp).
void FileFns_CloseLegacy();
