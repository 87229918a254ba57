// The run's global settings: built-in defaults, then the environment.
#ifndef ZEB_DRIVER_SETUP_H
#define ZEB_DRIVER_SETUP_H

#include "files/names.h"

extern char data_dir[file_name_len];  // put directly in front of side-file names
extern char sysex_ext[4];       // default extension of the output file, without dot
extern int default_channel;     // int_err unless zeb_channel gave one

void init();
void config();
void config_data_dir();  // zeb_dir alone, for a program that needs no other setting
// zeb_messages: the file that the run's messages also go to as data, for program.
void config_messages(const char* program);

#endif
