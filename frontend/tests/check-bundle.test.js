import { describe, expect, it } from 'vitest';
import { policyProblems } from '../scripts/check-bundle.js';

describe('the built page check', () => {
  it.each([
    ['new Function', 'a.js', 'const f=new Function("return 1")', ['a.js: new Function', 'a.js: Function(...) call']],
    ['Function called with code', 'a.js', 'x=Function("a","return a")', ['a.js: Function(...) call']],
    ['eval', 'a.js', 'y=1;eval(code)', ['a.js: eval']],
    ['string timer', 'a.js', 'setTimeout("go()",1)', ['a.js: string timer']],
    ['a method named eval is no eval', 'a.js', 'ctx.eval(x);evaluate(y);Function.prototype.call', []],
    ['module script with src', 'index.html', '<script type="module" crossorigin src="/assets/i.js"></script>', []],
    ['inline script', 'index.html', '<script>boot()</script>', ['index.html: inline script']],
    ['inline module script', 'index.html', '<script type="module">import "/a.js"</script>', ['index.html: inline script']],
    ['event-handler attribute', 'index.html', '<body onload="x()">', ['index.html: event-handler attribute']],
    ['style element', 'index.html', '<style>body{}</style>', ['index.html: inline style element']],
    ['style attribute', 'index.html', '<div id="app" style="color:red"></div>', ['index.html: inline style attribute']],
    ['stylesheet link is fine', 'index.html', '<link rel="stylesheet" crossorigin href="/assets/i.css">', []],
    ['other files are not scripts', 'favicon.svg', 'eval(', []],
  ])('%s', (_name, file, text, expected) => {
    expect(policyProblems(file, text)).toEqual(expected);
  });
});
