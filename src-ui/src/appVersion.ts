// The interface's version, shown on the about page and in feedback diagnostics.
import { version } from '../package.json';

export const uiVersion: string = version;
