import type { Plugin } from 'vite';

// Vite appends the hashed entry script and style sheet at the end of the head, but the
// document names the web app manifest and the worker loader after them. This moves those
// two tags behind Vite's, keeping everything else where the source document has it.
const TRAILING_TAGS: readonly { name: string; pattern: RegExp }[] = [
  { name: 'manifest link', pattern: /[ \t]*<link\b[^>]*\brel="manifest"[^>]*>[ \t]*\r?\n?/ },
  {
    name: 'worker loader',
    pattern: /[ \t]*<script\b[^>]*\bsrc="\/registerSW\.js"[^>]*><\/script>[ \t]*\r?\n?/,
  },
];

export function moveTrailingHeadTags(html: string): string {
  let rest = html;
  const moved: string[] = [];
  for (const { name, pattern } of TRAILING_TAGS) {
    const match = pattern.exec(rest);
    if (!match) throw new Error(`index.html: the head has no ${name}`);
    moved.push(match[0].trim());
    rest = rest.slice(0, match.index) + rest.slice(match.index + match[0].length);
  }
  const headEnd = rest.indexOf('</head>');
  if (headEnd < 0) throw new Error('index.html: no </head>');
  const lineStart = rest.lastIndexOf('\n', headEnd) + 1;
  const indent = /^[ \t]*$/.test(rest.slice(lineStart, headEnd)) ? rest.slice(lineStart, headEnd) : '';
  const block = moved.map((tag) => `${indent}  ${tag}\n`).join('');
  const at = indent ? lineStart : headEnd;
  return rest.slice(0, at) + block + rest.slice(at);
}

export function headOrder(): Plugin {
  return {
    name: 'morlix-head-order',
    apply: 'build',
    transformIndexHtml: { order: 'post', handler: moveTrailingHeadTags },
  };
}
