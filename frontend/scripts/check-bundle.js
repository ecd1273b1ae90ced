// Fails the build when the built page would break under the window's content-security policy
// (`script-src 'self'`, no 'unsafe-eval', no 'unsafe-inline'): code generated at run time in a script,
// or an inline script, event-handler attribute or inline style in an HTML file.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const scriptRules = [
  { what: 'new Function', re: /\bnew\s+Function\s*\(/ },
  { what: 'Function(...) call', re: /(^|[^.\w$])Function\s*\(\s*["'`]/ },
  { what: 'eval', re: /(^|[^.\w$])eval\s*\(/ },
  { what: 'string timer', re: /\bset(?:Timeout|Interval)\s*\(\s*["'`]/ },
];

const htmlRules = [
  { what: 'inline script', re: /<script(?![^>]*\bsrc\s*=)[^>]*>/i },
  { what: 'event-handler attribute', re: /<[^>]+\son[a-z]+\s*=/i },
  { what: 'inline style element', re: /<style[\s>]/i },
  { what: 'inline style attribute', re: /<[^>]+\sstyle\s*=/i },
  { what: 'javascript: address', re: /javascript:/i },
];

// What in one file the policy would refuse, as "name: what" lines.
export function policyProblems(name, text) {
  const rules = /\.m?js$/.test(name) ? scriptRules : /\.html?$/.test(name) ? htmlRules : [];
  return rules.filter(({ re }) => re.test(text)).map(({ what }) => `${name}: ${what}`);
}

function filesUnder(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? filesUnder(path) : [path];
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const dist = fileURLToPath(new URL('../dist', import.meta.url));
  const files = filesUnder(dist);
  const problems = files.flatMap((file) => policyProblems(relative(dist, file), readFileSync(file, 'utf8')));
  if (problems.length > 0) {
    console.error('The built page would break under the content-security policy:');
    for (const p of problems) console.error(`  ${p}`);
    process.exit(1);
  }
  console.log(`check-bundle: ${files.length} files, nothing the content-security policy refuses`);
}
