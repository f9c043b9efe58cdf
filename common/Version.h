#pragma once
// The programs' file version: four numbers joined by dots.
#define VXM_FILE_VERSION "1.0.0.0"
