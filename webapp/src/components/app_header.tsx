// Top bar: what this is, which version, which day the service counts as today.
import type { ComponentChildren } from 'preact';
import { display_weekday_date } from '../lib/format';
import type { AppInfo } from '../lib/types';
import { FerryLogo } from './ferry_logo';

export function AppHeader({ app, children }: { app?: AppInfo; children?: ComponentChildren }) {
  return (
    <header class="app-header">
      <div class="app-header__inner">
        <div class="app-header__brand">
          <FerryLogo />
          <div>
            <h1 class="app-header__title">{app?.name ?? 'Quellmar'}</h1>
            <p class="app-header__meta">
              {app ? <>Version {app.version} · Heute: <time dateTime={app.today}>{display_weekday_date(app.today)}</time></> : 'Wird geladen …'}
            </p>
          </div>
        </div>
        <div class="app-header__tools">{children}</div>
      </div>
    </header>
  );
}
