# SPDX-License-Identifier: MIT
# Sourced by scripts that run an nginx of their own, beside any system one: scripts/cluster
# and the tests of the nginx site.

# The nginx program; Debian puts it in /usr/sbin, which a user's PATH may lack.
nginx_binary() {
  if command -v nginx 2>/dev/null; then
    return 0
  fi
  if [ -x /usr/sbin/nginx ]; then
    echo /usr/sbin/nginx
    return 0
  fi
  echo "nginx is not installed (scripts/setup-deps installs it)" >&2
  return 1
}

# Writes PREFIX/nginx.conf: an nginx that keeps its pid, logs and temporary files in PREFIX,
# stays in the foreground with WORKERS worker processes (default 1), and serves the site file
# SITE. Run as root, its workers run as nobody, so PREFIX and the folders above it must be
# searchable by others.
write_nginx_private_conf() {
  local prefix=$1 site=$2 workers=${3:-1} user=
  if [ "$(id -u)" -eq 0 ]; then
    user="user nobody $(id -gn nobody);"
  fi
  mkdir -p "$prefix/logs" "$prefix/temp"
  cat >"$prefix/nginx.conf" <<CONF
daemon off;
worker_processes $workers;
pid $prefix/nginx.pid;
error_log $prefix/logs/error.log info;
$user
events {
    worker_connections 256;
}
http {
    client_body_temp_path $prefix/temp/body;
    proxy_temp_path $prefix/temp/proxy;
    fastcgi_temp_path $prefix/temp/fastcgi;
    uwsgi_temp_path $prefix/temp/uwsgi;
    scgi_temp_path $prefix/temp/scgi;
    include $site;
}
CONF
}

# The arguments that make nginx use only PREFIX/nginx.conf and PREFIX, never /etc/nginx.
nginx_private_args() {
  printf '%s\n' -p "$1/" -c "$1/nginx.conf" -e "$1/logs/error.log"
}
