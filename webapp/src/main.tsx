// Entry of the bundle: the state request first, then styles, script-error reporting, the page.
import './lib/early_state';
import { render } from 'preact';
import './styles.css';
import { App } from './app';
import { watch_script_errors } from './lib/script_errors';

watch_script_errors();
render(<App />, document.getElementById('app') as HTMLElement);
