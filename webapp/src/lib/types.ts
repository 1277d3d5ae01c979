// Shapes of the local service's JSON answers, as far as the page reads them.

export interface AppInfo {
  name: string;
  version: string;
  installation_id: string;
  today: string;
}

export interface Sailing {
  id?: number;
  travel_date: string;
  origin: string;
  destination: string;
  departure_time: string;
  arrival_time: string;
  duration_min: number;
  vessel_code: string;
  vessel_name: string;
  voyage_number: string;
  status_code: string;
  status: string;
  last_changed_at: string;
  change_summary: string;
  fetched_at: string;
  source: string;
}

export interface Booking {
  id: number;
  journey_key?: string;
  booking_number: string;
  departure_date: string;
  departure_time: string;
  origin_name: string;
  destination_name: string;
  status: string;
  is_return: number;
  active: number;
  imported_at: string;
  source_types?: string | null;
  source_labels?: string | null;
  origin_code?: string;
  destination_code?: string;
  sailings: Sailing[];
  query_checked_at: string;
}

export interface Watch {
  id: number;
  installation_id: string;
  email_address: string;
  travel_date: string;
  origin: string;
  destination: string;
  departure_time: string;
  interval_minutes: number;
  active: number;
  created_at: string;
  updated_at: string;
  last_checked_at: string;
  last_status_code: string;
  last_status: string;
  became_available_at: string;
  notification_sent_at: string;
}

export interface TaskEntry {
  name: string;
  legacy: boolean;
  enabled: boolean;
  action: string;
  trigger: string;
  start: string;
  last_run: string;
  next_run: string;
  last_result: number | string;
  start_when_available: boolean;
}

export interface TaskRun {
  id: number;
  task_name: string;
  started_at: string;
  finished_at: string;
  success: number;
  checked_items: number;
  changed_items: number;
  error_count: number;
  summary: string;
}

export interface Settings {
  booking_username: string;
  password_saved: boolean;
  booking_history_days: number;
  watch_interval_minutes: number;
  credential_source: string;
  credential_target: string;
  expert_mode: boolean;
  for_me_mode: boolean;
}

export interface CredentialCandidate {
  target: string;
  username: string;
}

export interface Interval {
  minutes: number;
  label: string;
}

export interface StateDocument {
  app: AppInfo;
  csrf_token: string;
  bookings: Booking[];
  watches: Watch[];
  tasks: TaskEntry[];
  task_runs: TaskRun[];
  settings: Settings;
  account_setup: { complete: boolean; credential_candidates: CredentialCandidate[] };
  intervals: Interval[];
}

export interface OnlineReadResult {
  online_bookings: number;
  online_journeys: number;
  future_bookings: number;
  future_journeys: number;
  journeys_saved: number;
  journeys_deactivated: number;
  duration_ms: number;
  cache_age_seconds: number;
  cache_remaining_seconds: number;
  served_from_cache: number;
}

export interface ScheduleAnswer {
  booking_id: number;
  sailings: Sailing[];
  query_checked_at: string;
  refreshed_online: boolean;
  cache_limit_used: boolean;
  refresh_minutes: number;
}

export interface CheckEntry {
  date: string;
  origin: string;
  destination: string;
  sailings: number;
}

export interface CheckResult {
  online: Partial<OnlineReadResult>;
  booked_route_days: number;
  checked: CheckEntry[];
  cached: CheckEntry[];
  errors: string[];
}

export interface JobRecord {
  id: string;
  label: string;
  status: 'running' | 'completed' | 'failed';
  processed: number;
  total: number;
  percent: number;
  eta_seconds: number | null;
  expected_end: string;
  result: CheckResult | null;
  error: string;
  started_at: string;
  current_date?: string;
  current_route?: string;
}

export interface WatchToggleResult {
  action: 'added' | 'removed' | 'updated' | 'skipped';
  added: number;
  updated: number;
  skipped: number;
  removed: number;
}
