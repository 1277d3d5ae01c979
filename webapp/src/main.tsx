// Entry of the bundle: styles, script-error reporting, then the page.
import { render } from 'preact';
import './styles.css';
import { App } from './app';
import { watch_script_errors } from './lib/script_errors';

watch_script_errors();
render(<App />, document.getElementById('app') as HTMLElement);
