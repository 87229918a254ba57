// The code editor for kit files and side files: line numbers, undo, search, the kit
// syntax coloured, zeb's messages marked on the values (or the lines) they are about,
// and the singles' names offered where a kit names a single.
import { EditorState, Compartment, StateField } from '@codemirror/state';
import {
  EditorView, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter, drawSelection,
} from '@codemirror/view';
import { lintGutter, setDiagnostics, setDiagnosticsEffect, forEachDiagnostic } from '@codemirror/lint';
import { autocompletion, completionKeymap } from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { searchKeymap, highlightSelectionMatches } from '@codemirror/search';
import { StreamLanguage, syntaxHighlighting, HighlightStyle } from '@codemirror/language';
import { tags } from '@lezer/highlight';

// Colours the kit syntax only; reading the kit is zeb's job. A value is coloured by the
// field or statement it stands in. facts: the programs' (zeb-facts), for a key record's
// fields in order and the channel letters.
const kit_syntax = ({ record_fields, channels }) => StreamLanguage.define({
  startState: () => ({ body: false, braced: false, field: 0, lhs: null, after_eq: false }),
  token(stream, state) {
    if (stream.eatSpace())
      return null;
    if (stream.match('//')) {
      stream.skipToEnd();
      return 'comment';
    }
    if (stream.peek() === '"') {
      stream.next();
      while (!stream.eol() && stream.next() !== '"');
      state.field++;
      return 'string';
    }
    if (stream.match(/^keys:/)) {
      state.body = true;
      return 'keyword';
    }
    const ch = stream.peek();
    if (ch === ';') {
      stream.next();
      state.field = 0;
      state.lhs = null;
      state.after_eq = false;
      return 'punctuation';
    }
    if (ch === '{' || ch === '}') {
      stream.next();
      state.braced = ch === '{';
      state.field = 0;
      return 'brace';
    }
    if (ch === '=') {
      stream.next();
      state.after_eq = true;
      return 'operator';
    }
    const word = stream.match(/^[^\s;{}="]+/);
    if (!word)
      return stream.next(), null;
    const text = word[0];
    if (!state.after_eq && (!state.body || state.braced)) {
      state.lhs = text;
      return 'propertyName';
    }
    const what = state.after_eq ? state.lhs : record_fields[state.field++];
    state.after_eq = false;
    return value_style(what, text, channels);
  },
  languageData: { commentTokens: { line: '//' } },
});

// A value's style by the field it stands in: a note, a single's bank, a channel (its
// letter, or an individual output, I1 up), a number, or "." for the value kept.
function value_style(what, text, channels) {
  if (text === '.')
    return 'meta';
  if ((what === 'key' || what === 'pitch') && /^[A-Ga-g]/.test(text))
    return 'labelName';
  if (what === 'single' && /^[A-D]/.test(text))
    return 'atom';
  if (what === 'channel' && (channels.includes(text[0]) || text[0] === 'I'))
    return 'typeName';
  if (/^[-+]?\d/.test(text))
    return 'number';
  return null;
}

const kit_colours = HighlightStyle.define([
  { tag: tags.comment, class: 'tok-comment' },
  { tag: tags.string, class: 'tok-string' },
  { tag: tags.keyword, class: 'tok-keyword' },
  { tag: tags.propertyName, class: 'tok-word' },
  { tag: tags.labelName, class: 'tok-note' },
  { tag: tags.atom, class: 'tok-bank' },
  { tag: tags.typeName, class: 'tok-channel' },
  { tag: tags.number, class: 'tok-number' },
  { tag: tags.meta, class: 'tok-keep' },
]);

// The singles' names that the last run of zeb read, offered inside a kit's strings.
let singles_names = [];

export function set_singles(singles) {
  singles_names = singles.filter((s) => s.name !== '').map((s) => ({ label: s.name, detail: String(s.number), type: 'constant' }));
}

// A string in the body of a kit is where a single is named by its name.
function singles_source(context) {
  const line = context.state.doc.lineAt(context.pos);
  const before = line.text.slice(0, context.pos - line.from);
  const quote = before.lastIndexOf('"');
  if (quote < 0 || before.split('"').length % 2 === 1)
    return null;
  if (context.state.sliceDoc(0, line.from + quote).search(/(^|[\s;])keys:/) < 0)
    return null;
  return { from: line.from + quote + 1, options: singles_names, validFor: /^[^"]*$/ };
}

// The colours of the kit syntax wait for the record's fields and the channel letters,
// which the programs tell once they are compiled; a kit tab's state made before then gets them as they come.
const syntax = new Compartment();
let kit_colouring = [];

export function set_kit_facts(facts) {
  kit_colouring = [kit_syntax(facts), syntaxHighlighting(kit_colours)];
}

// A kit tab's state with the colours set_kit_facts made; any other state as it is.
export function coloured(state) {
  return syntax.get(state) === undefined ? state : state.update({ effects: syntax.reconfigure(kit_colouring) }).state;
}

// The same for the state the view shows, in place.
export function colour_view(view) {
  if (syntax.get(view.state) !== undefined)
    view.dispatch({ effects: syntax.reconfigure(kit_colouring) });
}

// Whether the marks last set on a state were any: a state without marks that gets none
// is left alone, which spares most edits a second update.
const has_marks = StateField.define({
  create: () => false,
  update(value, tr) {
    for (const e of tr.effects)
      if (e.is(setDiagnosticsEffect))
        value = e.value.length > 0;
    return value;
  },
});

// The messages of the run for this tab: [{line, column, end_column, severity, text,
// actions}], severity "error" or "warning", actions the quick fixes ([{name, apply()}]). A mark covers the bytes column to end_column (one past
// the value's last) of its line where the message gives them, else its whole line.
export function show_marks(view, marks) {
  const doc = view.state.doc;
  const diagnostics = [];
  for (const m of marks) {
    if (m.line < 1 || m.line > doc.lines)
      continue;
    const line = doc.line(m.line);
    let { from, to } = line;
    if (m.column !== undefined && m.end_column !== undefined) {
      const span = range_of(doc, { line: m.line, column: m.column, end_line: m.line, end_column: m.end_column });
      if (span.to > span.from)
        ({ from, to } = span);
    }
    const diagnostic = { from, to, severity: m.severity, message: m.text };
    if (m.actions && m.actions.length)
      diagnostic.actions = m.actions.map((a) => ({ name: a.name, apply: () => a.apply() }));
    diagnostics.push(diagnostic);
  }
  if (diagnostics.length === 0 && !view.state.field(has_marks, false))
    return;
  view.dispatch(setDiagnostics(view.state, diagnostics));
}

// The marks now shown, for the tests: [{line, severity, text}], and with spans, the text
// each covers as well.
export function marks_shown(state, spans = false) {
  const out = [];
  forEachDiagnostic(state, (d, from, to) => out.push({
    line: state.doc.lineAt(from).number, severity: d.severity, text: d.message, ...(spans ? { covers: state.sliceDoc(from, to) } : {}),
  }));
  return out;
}

// A state for one tab's text; kit files get the kit colours.
export function make_state(text, is_kit, on_change) {
  const extensions = [
    lineNumbers(),
    lintGutter(),
    has_marks,
    highlightActiveLineGutter(),
    history(),
    drawSelection(),
    highlightActiveLine(),
    highlightSelectionMatches(),
    keymap.of([...completionKeymap, ...defaultKeymap, ...historyKeymap, ...searchKeymap]),
    EditorView.updateListener.of((u) => { if (u.docChanged) on_change(u.state.doc.toString()); }),
    // Editable text is in the tab order already; tabindex says so outright, so that its
    // scrolling pane is seen to be reached from the keyboard.
    EditorView.contentAttributes.of({ 'aria-label': 'File text', tabindex: '0' }),
    // A narrow window cuts no line off.
    EditorView.lineWrapping,
  ];
  if (is_kit)
    extensions.push(syntax.of(kit_colouring), autocompletion({ override: [singles_source], activateOnTyping: true }));
  return EditorState.create({ doc: text, extensions });
}

export function make_view(parent, state) {
  return new EditorView({ parent, state });
}

// The position in doc of a line and column as the programs count them: the column
// counts the bytes of the line's UTF-8 from 1; the editor counts UTF-16 code units. A
// column inside a character's bytes stands at that character; one past the line, at
// its end.
export function position_of(doc, line, column) {
  const at = doc.line(line);
  let bytes = 0;
  let units = 0;
  for (const ch of at.text) {
    const code = ch.codePointAt(0);
    const size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (bytes + size > column - 1)
      break;
    bytes += size;
    units += ch.length;
  }
  return at.from + units;
}

// The editor's range of a span as the programs give one: {line, column, end_line,
// end_column}, the end one past the last byte.
export function range_of(doc, span) {
  return { from: position_of(doc, span.line, span.column), to: position_of(doc, span.end_line, span.end_column) };
}

export function goto_line(view, line, column = 1, focus = true) {
  if (line < 1 || line > view.state.doc.lines)
    return;
  const pos = position_of(view.state.doc, line, column);
  view.dispatch({ selection: { anchor: pos }, scrollIntoView: true });
  if (focus)
    view.focus();
}
