// Registration of the built-in function groups into the interpreter's table. The groups are
// entered in one fixed order, because a game's calls are linked to built-ins by the names in
// that table and the first record of a name wins. The loader's first pass runs
// InitBSLFunctions while it reads the game's header.
#pragma once

// Enters every group of built-ins, logging each step's label on the start-up log.
void InitBSLFunctions();

// Lets the loader's first pass call InitBSLFunctions (subsystem start).
void Builtins_Install();

// A restricted run: started with "-steam", marked so in the header, or started by another
// game it returns to. The external-library built-ins are then not registered.
bool Builtins_RestrictedRun();

// Closes the files games left open, writing back what they wrote (function_file.cpp).
void Function_File_Shutdown();
