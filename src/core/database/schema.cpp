// The schema script. Everything is "IF NOT EXISTS" so it runs on a file of
// any age; files only ever grow in schema, nothing is dropped or changed.
#include "core/database/schema.hpp"

namespace quellmar::core {

// The UNIQUE constraints on sailings' five columns, on booking_journeys.journey_key and on
// booking_sources' three columns decide which rows collide when copy_rows uses INSERT OR REPLACE.
// ix_sailings_pending is a partial index covering only rows whose status_code is not 'DEP'. It
// leads with a flag for whether travel_date has the digit shape of the GLOB pattern. The ON DELETE
// CASCADE clauses from booking_sources and scan_job_items act only on connections with SQLite
// foreign keys enabled. An INTEGER PRIMARY KEY id is the rowid, while scan_jobs uses a TEXT key.
const std::string_view SCHEMA_SCRIPT = R"sql(
CREATE TABLE IF NOT EXISTS schema_meta (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS timetable_coverage (
    travel_date TEXT NOT NULL,
    origin TEXT NOT NULL,
    destination TEXT NOT NULL,
    fetched_at TEXT NOT NULL,
    result_count INTEGER NOT NULL,
    source TEXT NOT NULL,
    PRIMARY KEY (travel_date, origin, destination)
);

CREATE TABLE IF NOT EXISTS sailings (
    id INTEGER PRIMARY KEY,
    travel_date TEXT NOT NULL,
    origin TEXT NOT NULL,
    destination TEXT NOT NULL,
    departure_time TEXT NOT NULL,
    arrival_time TEXT NOT NULL DEFAULT '',
    duration_min INTEGER NOT NULL DEFAULT 0,
    vessel_code TEXT NOT NULL DEFAULT '',
    vessel_name TEXT NOT NULL DEFAULT '',
    voyage_number TEXT NOT NULL DEFAULT '',
    status_code TEXT NOT NULL DEFAULT '',
    status TEXT NOT NULL DEFAULT '',
    last_changed_at TEXT NOT NULL DEFAULT '',
    change_summary TEXT NOT NULL DEFAULT '',
    fetched_at TEXT NOT NULL,
    source TEXT NOT NULL,
    UNIQUE (travel_date, origin, destination, departure_time, voyage_number)
);
CREATE INDEX IF NOT EXISTS ix_sailings_day_route
    ON sailings (travel_date, origin, destination, departure_time);
CREATE INDEX IF NOT EXISTS ix_sailings_pending
    ON sailings (travel_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]', travel_date, departure_time)
    WHERE status_code <> 'DEP';

CREATE TABLE IF NOT EXISTS sailing_changes (
    id INTEGER PRIMARY KEY,
    travel_date TEXT NOT NULL,
    origin TEXT NOT NULL,
    destination TEXT NOT NULL,
    departure_time TEXT NOT NULL DEFAULT '',
    voyage_number TEXT NOT NULL DEFAULT '',
    change_type TEXT NOT NULL,
    old_status_code TEXT NOT NULL DEFAULT '',
    new_status_code TEXT NOT NULL DEFAULT '',
    summary TEXT NOT NULL,
    changed_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS ix_sailing_changes_day_route
    ON sailing_changes (travel_date, origin, destination, changed_at);

CREATE TABLE IF NOT EXISTS booking_journeys (
    id INTEGER PRIMARY KEY,
    journey_key TEXT NOT NULL UNIQUE,
    booking_number TEXT NOT NULL DEFAULT '',
    departure_date TEXT NOT NULL,
    departure_time TEXT NOT NULL DEFAULT '',
    origin_name TEXT NOT NULL DEFAULT '',
    destination_name TEXT NOT NULL DEFAULT '',
    status TEXT NOT NULL DEFAULT '',
    is_return INTEGER NOT NULL DEFAULT 0,
    active INTEGER NOT NULL DEFAULT 1,
    imported_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS ix_booking_journeys_date
    ON booking_journeys (departure_date, departure_time);

CREATE TABLE IF NOT EXISTS booking_sources (
    id INTEGER PRIMARY KEY,
    journey_id INTEGER NOT NULL REFERENCES booking_journeys(id) ON DELETE CASCADE,
    source_type TEXT NOT NULL,
    source_ref TEXT NOT NULL DEFAULT '',
    source_label TEXT NOT NULL DEFAULT '',
    imported_at TEXT NOT NULL,
    UNIQUE (journey_id, source_type, source_ref)
);

CREATE TABLE IF NOT EXISTS import_runs (
    id INTEGER PRIMARY KEY,
    source_type TEXT NOT NULL,
    source_ref TEXT NOT NULL,
    started_at TEXT NOT NULL,
    finished_at TEXT NOT NULL,
    records_seen INTEGER NOT NULL,
    journeys_saved INTEGER NOT NULL,
    note TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS availability_watches (
    id INTEGER PRIMARY KEY,
    installation_id TEXT NOT NULL,
    email_address TEXT NOT NULL DEFAULT '',
    travel_date TEXT NOT NULL,
    origin TEXT NOT NULL,
    destination TEXT NOT NULL,
    departure_time TEXT NOT NULL,
    interval_minutes INTEGER NOT NULL DEFAULT 1440,
    active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    last_checked_at TEXT NOT NULL DEFAULT '',
    last_status_code TEXT NOT NULL DEFAULT '',
    last_status TEXT NOT NULL DEFAULT '',
    became_available_at TEXT NOT NULL DEFAULT '',
    notification_sent_at TEXT NOT NULL DEFAULT '',
    UNIQUE (installation_id, travel_date, origin, destination, departure_time)
);
CREATE INDEX IF NOT EXISTS ix_availability_watches_due
    ON availability_watches (active, travel_date, last_checked_at);

CREATE TABLE IF NOT EXISTS task_runs (
    id INTEGER PRIMARY KEY,
    task_name TEXT NOT NULL,
    started_at TEXT NOT NULL,
    finished_at TEXT NOT NULL DEFAULT '',
    success INTEGER NOT NULL DEFAULT 0,
    checked_items INTEGER NOT NULL DEFAULT 0,
    changed_items INTEGER NOT NULL DEFAULT 0,
    error_count INTEGER NOT NULL DEFAULT 0,
    summary TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS ix_task_runs_name_started
    ON task_runs (task_name, started_at DESC);

CREATE TABLE IF NOT EXISTS scan_jobs (
    id TEXT PRIMARY KEY,
    scan_kind TEXT NOT NULL,
    start_date TEXT NOT NULL,
    requested_end_date TEXT NOT NULL,
    effective_end_date TEXT NOT NULL DEFAULT '',
    status TEXT NOT NULL,
    total_requests INTEGER NOT NULL,
    processed_requests INTEGER NOT NULL DEFAULT 0,
    successful_requests INTEGER NOT NULL DEFAULT 0,
    failed_requests INTEGER NOT NULL DEFAULT 0,
    started_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    finished_at TEXT NOT NULL DEFAULT '',
    last_error TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS scan_job_items (
    job_id TEXT NOT NULL REFERENCES scan_jobs(id) ON DELETE CASCADE,
    sequence_no INTEGER NOT NULL,
    travel_date TEXT NOT NULL,
    origin TEXT NOT NULL,
    destination TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    result_count INTEGER NOT NULL DEFAULT 0,
    attempts INTEGER NOT NULL DEFAULT 0,
    last_error TEXT NOT NULL DEFAULT '',
    updated_at TEXT NOT NULL,
    PRIMARY KEY (job_id, sequence_no)
);
CREATE INDEX IF NOT EXISTS ix_scan_job_items_pending
    ON scan_job_items (job_id, status, sequence_no);
)sql";

}  // namespace quellmar::core
