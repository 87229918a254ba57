// The benchmark's editor-only page: the page's own tabs and editor holding the example
// kit and its side files, with no programs, marked shown as soon as the editor holds
// them. bench/web.mjs bundles it with web/build.mjs, as the page is bundled, and times
// the page's first converted view against it.
import { make_tabs } from '../web/src/tabs.js';
import example_kit from '../examples/disco.kit';
import example_output from '../examples/output01.dat';
import example_singles from '../examples/drums.dat';

const $ = (id) => document.getElementById(id);
const tabs = make_tabs(
  { bar: $('tabs'), editor: $('editor'), save_text: $('save-text'), close_tab: $('close-tab'), store_status: $('store-status'), status: $('tabs-status') },
  { edited: () => {}, kit_changed: () => {}, shown: () => {} });
tabs.start([{ name: 'disco.kit', text: example_kit }, { name: 'output01.dat', text: example_output }, { name: 'drums.dat', text: example_singles }]);
document.body.dataset.firstShown = String(performance.now());
document.body.dataset.converted = '1';
