import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';

// The page runs under a content-security policy of `script-src 'self'`: no inline scripts and no
// eval. Templates are compiled at build time (the runtime-only Vue build), and vue-i18n's esm-bundler
// build compiles messages to an interpreted tree (JIT) rather than to generated functions.
export default defineConfig({
  base: '/',
  plugins: [vue()],
  resolve: {
    alias: {
      // Always the bundler build, whose feature flags are the ones defined below; the prebuilt browser
      // build carries flags of its own.
      'vue-i18n': fileURLToPath(new URL('./node_modules/vue-i18n/dist/vue-i18n.esm-bundler.js', import.meta.url)),
    },
  },
  define: {
    __VUE_OPTIONS_API__: 'true',
    __VUE_PROD_DEVTOOLS__: 'false',
    __VUE_PROD_HYDRATION_MISMATCH_DETAILS__: 'false',
    __VUE_I18N_FULL_INSTALL__: 'true',
    __VUE_I18N_LEGACY_API__: 'false',
    __INTLIFY_PROD_DEVTOOLS__: 'false',
    __INTLIFY_JIT_COMPILATION__: 'true',
    __INTLIFY_DROP_MESSAGE_COMPILER__: 'false',
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Embedded into the executable and served from memory: no source maps, no inlined data URLs for
    // scripts (a policy without `data:` in script-src would refuse them).
    sourcemap: false,
    assetsInlineLimit: 0,
    target: 'es2020',
    // Vite's size warning is about pages fetched over a network; this one is read from memory in one
    // piece, so it only warns when the page grows well past its present size (about 520 kB).
    chunkSizeWarningLimit: 1024,
  },
  // The shell's development mode loads the page from here instead of the embedded files.
  server: {
    host: '127.0.0.1',
    port: 1420,
    strictPort: true,
  },
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.js'],
    setupFiles: ['tests/setup.js'],
    restoreMocks: true,
  },
});
