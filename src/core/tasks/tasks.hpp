// Chief header of the scheduled-task subsystem: the Windows tasks that run
// the program's client check, and the two tasks of the timetable scanner.
#pragma once

#include "core/tasks/command_line_quoting.hpp"
#include "core/tasks/powershell_scripts.hpp"
#include "core/tasks/task_commands.hpp"
#include "core/tasks/task_install.hpp"
#include "core/tasks/task_listing.hpp"
#include "core/tasks/task_names.hpp"
#include "core/tasks/task_process.hpp"
#include "core/tasks/task_xml.hpp"
