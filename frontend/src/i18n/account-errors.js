// The Microsoft sign-in's known error texts in the page's language. Any other text (the service's own
// answer, a network fault) is shown unchanged.
import { textTable } from './backend-text.js';

export const accountErrorText = textTable({
  section: 'accountErrors',
  shapes: {
    用户取消了授权: 'authDeclined',
    '设备代码已过期，请重新登录': 'deviceCodeExpired',
    '设备代码无效，请重新登录': 'deviceCodeInvalid',
    '获取设备代码失败 (HTTP {status}): {answer}': 'deviceCodeStatus',
    '获取 token 失败: {answer}': 'tokenFailed',
    '刷新 token 失败 (HTTP {status}): {answer}': 'refreshStatus',
    'XBL 认证失败 (HTTP {status}): {answer}': 'xblStatus',
    'XBL 响应缺少用户哈希': 'xblNoHash',
    '此账户没有 Xbox Live 账户，请先创建': 'noXboxAccount',
    '此账户是儿童账户，需要家长授权才能登录': 'childAccount',
    'XSTS 认证失败 (0x{code}): {answer}': 'xstsCode',
    'XSTS 认证失败 (HTTP {status}): {answer}': 'xstsStatus',
    'XSTS 响应缺少用户哈希': 'xstsNoHash',
    'Minecraft 认证失败 (HTTP {status}): {answer}': 'minecraftStatus',
    '获取玩家信息失败 (HTTP {status}): {answer}': 'profileStatus',
    '此 Microsoft 账户未拥有 Minecraft，请先购买游戏': 'noMinecraft',
    '未登录': 'signedOut',
    'Token 可能已过期，请重新登录': 'tokenExpired',
    '没有进行中的认证流程': 'noSignInPending',
    '此版本构建时未提供 Microsoft 应用标识 (MS_CLIENT_ID)，无法登录 Microsoft 账户': 'noClientId',
  },
  prefixes: {
    '请求设备代码失败': 'deviceCodeRequestFailed',
    '解析设备代码响应失败': 'deviceCodeUnreadable',
    '轮询 token 失败': 'pollFailed',
    '解析 token 响应失败': 'tokenUnreadable',
    '刷新 token 失败': 'refreshFailed',
    '解析刷新 token 响应失败': 'refreshUnreadable',
    'XBL 认证请求失败': 'xblRequestFailed',
    '解析 XBL 响应失败': 'xblUnreadable',
    'XSTS 认证请求失败': 'xstsRequestFailed',
    '解析 XSTS 响应失败': 'xstsUnreadable',
    'Minecraft 认证请求失败': 'minecraftRequestFailed',
    '解析 Minecraft 认证响应失败': 'minecraftUnreadable',
    '获取玩家信息请求失败': 'profileRequestFailed',
    '解析玩家信息响应失败': 'profileUnreadable',
    'Token 刷新成功但获取玩家信息失败': 'refreshedProfileFailed',
  },
});

// The sign-in's status texts while a device-code sign-in is under way, shown in the page's language.
export const accountStatusText = textTable({
  section: 'home',
  shapes: {
    请在浏览器中输入代码: 'browserCode',
    '等待用户授权...': 'waitingForAuth',
    登录成功: 'loginSuccess',
  },
});
