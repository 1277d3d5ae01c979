// The one way the page talks to the local service: every writing call carries the
// session token, a JSON object body and the JSON content type, and every failure is
// turned into the service's German message and reported back to its log.

export class ApiError extends Error {
  readonly status: number;
  constructor(message: string, status: number) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
  }
}

const UNREACHABLE = 'Der lokale Quellmar-Dienst antwortet nicht. Läuft das Programm noch?';
const UNREADABLE = 'Die Antwort des lokalen Dienstes konnte nicht gelesen werden.';
const ERROR_LOG_PATH = '/api/errors/log';

let token = '';
const pending_reports: string[] = [];

export function set_token(value: string): void {
  token = value;
  while (token && pending_reports.length > 0) send_report(pending_reports.shift() as string);
}

function send_report(message: string): void {
  void fetch(ERROR_LOG_PATH, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Faehre-Token': token },
    body: JSON.stringify({ message: message.slice(0, 4000) }),
    credentials: 'same-origin',
  }).catch(() => undefined);
}

// Without a token (state not loaded yet) the report waits for it.
export function report_error(message: string): void {
  if (token) send_report(message);
  else if (pending_reports.length < 20) pending_reports.push(message);
}

async function call<T>(method: string, path: string, body?: object, cache: RequestCache = 'no-store'): Promise<T> {
  const init: RequestInit = { method, credentials: 'same-origin', cache };
  if (method !== 'GET') {
    init.headers = { 'Content-Type': 'application/json', 'X-Faehre-Token': token };
    init.body = JSON.stringify(body ?? {});
  }
  let answer: Response;
  try {
    answer = await fetch(path, init);
  } catch {
    const failure = new ApiError(UNREACHABLE, 0);
    report_error(`${method} ${path}: ${failure.message}`);
    throw failure;
  }
  let payload: unknown = null;
  try {
    payload = await answer.json();
  } catch {
    payload = null;
  }
  if (!answer.ok) {
    const text = payload && typeof payload === 'object' && typeof (payload as { error?: unknown }).error === 'string'
      ? (payload as { error: string }).error
      : `${UNREADABLE} (HTTP ${answer.status})`;
    const failure = new ApiError(text, answer.status);
    report_error(`${method} ${path}: ${failure.message}`);
    throw failure;
  }
  if (payload === null) {
    report_error(`${method} ${path}: ${UNREADABLE}`);
    throw new ApiError(UNREADABLE, answer.status);
  }
  return payload as T;
}

export function api_get<T>(path: string): Promise<T> {
  return call<T>('GET', path);
}

// Takes the answer of the page's <link rel=preload>, which a no-store request would not
// match; the service marks every API answer no-store, so nothing stale can come back.
export function api_get_preloaded<T>(path: string): Promise<T> {
  return call<T>('GET', path, undefined, 'default');
}

export function api_post<T>(path: string, body: object = {}): Promise<T> {
  return call<T>('POST', path, body);
}

export function api_delete<T>(path: string): Promise<T> {
  return call<T>('DELETE', path, {});
}

export function message_of(failure: unknown): string {
  if (failure instanceof Error && failure.message) return failure.message;
  return 'Unbekannter Fehler';
}
