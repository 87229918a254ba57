// Assign and Unassign on the keyboard's chosen key. Each is one edit of the kit's text,
// made only once the text it gives converts (kit_edit.js) to the dump it is meant to
// give: a new record that adds the key and changes no other key, or a record taken out
// that takes its key away and nothing else (record_edits.js plans them).
import { convert_text, kit_differences, text_after } from './kit_edit.js';
import { planner, only_key, listed } from './record_edits.js';
import { make_writes, write_until_exact } from './record_write.js';

// elements: {box: the container of the buttons, keyboard: the keyboard's SVG}; page:
// {tabs, conversion, settings, ready (resolves to the programs' facts), chosen(): the
// keyboard's chosen key or null}. The buttons follow the chosen key and each conversion.
export function make_key_actions(elements, page) {
  const { tabs, conversion, settings } = page;
  const box = elements.box;
  const assign = box.querySelector('[data-action="assign"]');
  const unassign = box.querySelector('[data-action="unassign"]');
  const status = box.querySelector('[role="status"]');
  let facts = null;
  let told_for = null;  // the key the status line tells of

  const say = (text) => { status.textContent = text; told_for = page.chosen(); };

  // The shown kit's last conversion, when it is of its text as it stands and wrote a dump.
  function current() {
    const tab = tabs.kit();
    const latest = conversion.latest();
    if (!facts || !tab || !latest || !conversion.current_for(tab) || !latest.kit_json || !latest.log.run)
      return null;
    return { tab, latest };
  }

  function show() {
    const number = page.chosen();
    const shown = conversion.shown();
    const run = shown && shown.log.run;
    const had_focus = document.activeElement;
    const assigned = number !== null && run ? !!(run.keys && run.keys[number]) : null;
    assign.hidden = assigned !== false;
    unassign.hidden = assigned !== true;
    if (number !== null && facts) {
      const note = facts.keys.find((k) => k.number === number).note;
      assign.title = `Add a record for ${note} to the kit`;
      unassign.title = `Take the record of ${note} out of the kit`;
    }
    // The button pressed gives way to the other once its edit is made: the focus follows.
    if ((had_focus === assign && assign.hidden && !unassign.hidden) || (had_focus === unassign && unassign.hidden && !assign.hidden))
      (assign.hidden ? unassign : assign).focus();
    if (told_for !== number)
      status.textContent = '';
  }

  // Makes the changes as one edit of the kit's tab, the cursor at cursor (a position
  // before the changes, mapped through them) plus shift.
  function dispatch(tab, changes, cursor, shift, event) {
    if (tabs.active() !== tab)
      tabs.show(tab);
    const view = tabs.view();
    const set = view.state.changes(changes);
    view.dispatch({ changes: set, selection: { anchor: set.mapPos(cursor, -1) + shift }, scrollIntoView: true, userEvent: event });
  }

  // What Assign and Unassign start from: the chosen key, the shown kit's tab, its last
  // conversion, its text and the plan of edits to it; null (and said why) while the
  // kit does not convert as it stands.
  function begin() {
    const number = page.chosen();
    const now = current();
    if (number === null || !now) {
      say('The kit must convert as it stands first: mend what zeb says.');
      return null;
    }
    const { tab, latest } = now;
    const doc = tabs.state_of(tab).doc;
    const plan = planner(facts, doc, latest.log.run, latest.kit_json);
    return { number, tab, latest, doc, plan, note: plan.note_of(number) };
  }

  function do_assign() {
    const begun = begin();
    if (!begun)
      return;
    const { number, tab, latest, doc, plan, note } = begun;
    if (plan.assigned(number)) {
      say(`${note} has a record already.`);
      return;
    }
    const added = plan.assignment(number);
    if (!added) {
      say(`${note} is not assigned: zeb does not say where this kit's body begins.`);
      return;
    }
    // Only the key added may differ: other keys with records keep their values.
    const run = latest.log.run;
    const others_of = (differences) => Object.keys(differences.keys).map(Number).filter((n) => n !== number);
    const judge = (differences) => {
      if (only_key(differences, number))
        return { done: true };
      const mend = others_of(differences).filter((n) => run.keys[n]).map((n) => [n, differences.keys[n]]);
      return mend.length ? { mend } : { why: 'no record to mend' };
    };
    const writes = make_writes({ run, kit: latest.kit_json }, facts.fields, [...facts.keys, ...facts.pitches]);
    const done = write_until_exact(doc, { run, kit: latest.kit_json }, writes, [added.change],
      (text) => convert_text(tabs, settings, text), judge, 4);
    if (done.changes) {
      dispatch(tab, done.changes, added.change.from, added.offset, 'input.assign');
      const line = done.result.log.run.keys[number].line;
      const kept = writes.list().length ? ', other records now write the values they carried over' : '';
      say(`Assigned ${note}: its record ${added.text} stands on line ${line}${kept}.`);
    } else if (done.fault === 'convert')
      say(`${note} is not assigned: the kit with its new record would not convert.`);
    else if (done.fault === 'rounds')
      say(`${note} is not assigned: a record for it would change other keys as well.`);
    else {
      const others = others_of(done.differences).map(plan.note_of);
      say(`${note} is not assigned: a record for it would change ${others.length ? listed(others) : 'the header'} as well.`);
    }
  }

  function do_unassign() {
    const begun = begin();
    if (!begun)
      return;
    const { number, tab, latest, doc, plan, note } = begun;
    if (!plan.assigned(number)) {
      say(`${note} has no record to take out.`);
      return;
    }
    const change = plan.unassignment(number);
    const result = convert_text(tabs, settings, text_after(doc.toString(), [change]));
    if (!result.kit_json) {
      say(`${note} stays assigned: the kit without its record would not convert.`);
      return;
    }
    const differences = kit_differences(latest.kit_json, result.kit_json);
    if (!only_key(differences, number)) {
      say(plan.dependents(differences, number));
      return;
    }
    dispatch(tab, [change], change.from, 0, 'delete.unassign');
    say(`Unassigned ${note}: its record is out of the kit.`);
  }

  assign.addEventListener('click', do_assign);
  unassign.addEventListener('click', do_unassign);
  elements.keyboard.addEventListener('click', show);
  elements.keyboard.addEventListener('keydown', () => setTimeout(show));
  document.addEventListener('zeb-shown', show);
  page.ready.then((f) => { facts = f; show(); });
  return { show };
}
