import { afterEach, describe, expect, it } from 'vitest';
import { defineComponent, h } from 'vue';
import { mount } from '@vue/test-utils';
import { useI18n } from 'vue-i18n';
import { i18n, applyLocale, chooseLocale, LOCALES } from '../src/i18n/index.js';

// The language setting against the system language: a setting that is exactly one of the locale codes
// wins, anything else follows the system.
const SYSTEMS = {
  zh_Hant_TW: 'zh-TW',
  'zh-Hant-HK': 'zh-HK',
  'zh-HK': 'zh-HK',
  'zh-Hans-HK': 'zh-HK',
  zh_TW: 'zh-TW',
  zh_Hant_HK: 'zh-HK',
  'zh-Hant': 'zh-TW',
  'zh-Hant-MO': 'zh-TW',
  zh: 'zh-CN',
  'zh-CN': 'zh-CN',
  'zh-SG': 'zh-CN',
  'ZH-HANS': 'zh-CN',
  'ja-JP': 'ja',
  ja_JP: 'ja',
  'ko-KR': 'ko',
  fr: 'fr',
  'fr-CA': 'fr',
  'en-US': 'en',
  'en-GB': 'en',
  'pt-BR': 'en',
  'de-DE': 'en',
  '': 'en',
  C: 'en',
};

describe('chooseLocale', () => {
  const chosen = (setting) => Object.fromEntries(Object.keys(SYSTEMS).map((sys) => [sys, chooseLocale(setting, sys)]));

  it.each(['auto', 'zh-cn', 'ZH-TW', 'english', '', undefined, null])('setting %j follows the system language', (setting) => {
    expect(chosen(setting)).toEqual(SYSTEMS);
  });

  it.each(LOCALES)('setting %s wins over every system language', (setting) => {
    expect(new Set(Object.values(chosen(setting)))).toEqual(new Set([setting]));
  });
});

describe('applyLocale', () => {
  afterEach(() => applyLocale('zh-CN'));

  it('changes the shown texts and the document language at once', async () => {
    const Probe = defineComponent({
      setup() {
        const { t } = useI18n();
        return () => h('p', t('app.navSettings'));
      },
    });
    const page = mount(Probe, { global: { plugins: [i18n] } });
    expect(page.text()).toBe(i18n.global.messages.value['zh-CN'].app.navSettings);
    applyLocale('fr');
    await page.vm.$nextTick();
    expect(page.text()).toBe(i18n.global.messages.value.fr.app.navSettings);
    expect(document.documentElement.lang).toBe('fr');
    page.unmount();
  });

  it('takes a key missing from the active catalog from zh-CN, and shows a key no catalog holds as itself', () => {
    applyLocale('ja');
    const ja = i18n.global.messages.value.ja;
    const saved = ja.common.save;
    delete ja.common.save;
    try {
      expect(i18n.global.t('common.save')).toBe(i18n.global.messages.value['zh-CN'].common.save);
    } finally {
      ja.common.save = saved;
    }
    expect(i18n.global.t('common.noSuchKey')).toBe('common.noSuchKey');
  });
});
