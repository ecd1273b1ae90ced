// The Microsoft sign-in's known error texts in the page's language. Any other text (the service's own
// answer, a network fault) is shown unchanged.
import { textTable } from './backend-text.js';

export const accountErrorText = textTable({
  section: 'accountErrors',
  shapes: {
    用户取消了授权: 'authDeclined',
    '设备代码已过期，请重新登录': 'deviceCodeExpired',
    '设备代码无效，请重新登录': 'deviceCodeInvalid',
  },
});
