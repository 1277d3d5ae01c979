// The local database in one include: files, connections, schema and its
// initialisation, journey keys, schema facts, maintenance and the split.
#pragma once

#include "core/database/backup.hpp"
#include "core/database/connection.hpp"
#include "core/database/database_error.hpp"
#include "core/database/database_files.hpp"
#include "core/database/initialize.hpp"
#include "core/database/integrity.hpp"
#include "core/database/journey_key.hpp"
#include "core/database/schema.hpp"
#include "core/database/schema_meta.hpp"
#include "core/database/split_migration.hpp"
#include "core/database/statement.hpp"
